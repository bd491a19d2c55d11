// The scenario files shipped with the simulator parse, and every command in
// them is one the station they are meant for accepts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sim/control.h"
#include "sim/station.h"

namespace korvan::sim {
namespace {

TEST(ScenarioFiles, ParseAndEveryCommandIsAccepted) {
    std::filesystem::path dir = std::filesystem::path(KORVAN_SOURCE_ROOT) / "sim" / "scenarios";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".txt") continue;
        ++files;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        std::vector<ScenarioStep> steps;
        std::string error;
        ASSERT_TRUE(parse_scenario(text.str(), steps, error)) << entry.path() << ": " << error;
        EXPECT_FALSE(steps.empty()) << entry.path();
        // A scenario meant for the single terminal says so in its "Run with" line.
        bool single = text.str().find("--single") != std::string::npos;
        Station st = single ? Station::single() : Station::redundant();
        for (const ScenarioStep& s : steps) {
            bool ok = false;
            std::string answer = control(st, s.command, &ok);
            EXPECT_TRUE(ok) << entry.path().filename() << ": " << s.command << ": " << answer;
        }
    }
    EXPECT_GE(files, 5);
}

}  // namespace
}  // namespace korvan::sim
