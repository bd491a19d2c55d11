# Run by cpack once it made the packages, before it copies them out
# (CPACK_POST_BUILD_SCRIPTS): mends the debug symbol package.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "-dbgsym_.*\\.ddeb$")
    execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/repair_dbgsym.sh" "${package}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not mend ${package}")
    endif()
  endif()
endforeach()
