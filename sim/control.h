// The simulator's control: commands that change the simulated equipment from
// outside ("fault unit_a HPA on", "silence rsu", ...), typed at korvan-sim's
// standard input or timed in a scenario file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/station.h"

namespace korvan::sim {

// One control command ("help" lists them). Returns the text to show the user;
// `ok` says whether the command was understood and done.
std::string control(Station& station, std::string_view command, bool* ok = nullptr);
const char* control_help();

// A timed control command of a scenario file: "+20 fault unit_b HPA on"
// (seconds after the start; "#" starts a comment).
struct ScenarioStep {
    double at_s = 0;
    std::string command;
};
// Reads a scenario; on a malformed line returns false with its number and text in `error`.
bool parse_scenario(std::string_view text, std::vector<ScenarioStep>& steps, std::string& error);

}  // namespace korvan::sim
