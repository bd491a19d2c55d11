# Run by `cmake --install` (and so by cpack): the files whose text names an
# installed path are made here, at install time, so that the paths follow the
# prefix actually installed to (--prefix /usr/local, or /usr in the package).
# Manual pages, the README and the changelog are compressed as Debian wants.
# Set by the install rule: KORVAN_SOURCE_DIR, KORVAN_STAGE_DIR,
# KORVAN_VERSION, KORVAN_MAINTAINER and the relative KORVAN_*DIR folders.

foreach(dir BIN DATA DOC MAN)
  set(KORVAN_${dir}DIR "${CMAKE_INSTALL_PREFIX}/${KORVAN_REL_${dir}DIR}")
endforeach()
set(stage "${KORVAN_STAGE_DIR}")
file(MAKE_DIRECTORY "${stage}/man1" "${stage}/doc" "${stage}/examples")

function(gzip_file from to)
  execute_process(COMMAND gzip -9nc "${from}" OUTPUT_FILE "${to}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${from} failed")
  endif()
endfunction()

foreach(page korvan.1 korvan-sim.1)
  configure_file("${KORVAN_SOURCE_DIR}/man/${page}.in" "${stage}/${page}" @ONLY)
  gzip_file("${stage}/${page}" "${stage}/man1/${page}.gz")
endforeach()
configure_file("${KORVAN_SOURCE_DIR}/packaging/changelog" "${stage}/changelog" @ONLY)
gzip_file("${stage}/changelog" "${stage}/doc/changelog.gz")
gzip_file("${KORVAN_SOURCE_DIR}/README.md" "${stage}/doc/README.md.gz")
configure_file("${KORVAN_SOURCE_DIR}/packaging/korvan@.service.in" "${stage}/examples/korvan@.service" @ONLY)

file(INSTALL "${stage}/man1/korvan.1.gz" "${stage}/man1/korvan-sim.1.gz" DESTINATION "${KORVAN_MANDIR}/man1")
file(INSTALL "${stage}/doc/changelog.gz" "${stage}/doc/README.md.gz" "${KORVAN_SOURCE_DIR}/packaging/copyright"
     DESTINATION "${KORVAN_DOCDIR}")
file(INSTALL "${stage}/examples/korvan@.service" "${KORVAN_SOURCE_DIR}/packaging/korvan.ini"
     "${KORVAN_SOURCE_DIR}/packaging/70-korvan.rules" DESTINATION "${KORVAN_DOCDIR}/examples")
