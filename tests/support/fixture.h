// The common test fixture: the harness of harness.h (program state at its
// start values, the virtual platform installed, a fresh scratch folder as the
// current directory) for GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/harness.h"

namespace korvan::test {

// A private mount namespace for this process, so that nothing a test mounts
// outlives it; false where the test may not mount (not root, no namespaces).
bool can_mount();

// The colours of the standard (colour) set.
constexpr int normal_colour = 15, value_colour = 14, label_colour = 7, alert_colour = 12;

// The harness as a GoogleTest fixture.
class KorvanTest : public ::testing::Test, public Harness {
protected:
    // Harness::start_program, failing the test when start-up ended the program.
    void start_program(const std::string& ini);
};

}  // namespace korvan::test
