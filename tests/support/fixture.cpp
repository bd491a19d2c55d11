/*
 * Settles once per process whether tests may mount, and turns a start-up that ends the program
 * into a test failure.
 */
#include "tests/support/fixture.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace korvan::test {

bool can_mount() {
    static const bool allowed = [] {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) return false;
        // A new namespace can still share mount events with its parent; making the whole tree
        // private stops that.
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return allowed;
}

void KorvanTest::start_program(const std::string& ini) {
    ASSERT_TRUE(Harness::start_program(ini)) << "start-up ended the program";
}

}  // namespace korvan::test
