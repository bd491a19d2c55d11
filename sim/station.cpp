#include "sim/station.h"

namespace korvan::sim {

bool Device::has_fault(std::string_view) const { return false; }
bool Device::is_not_applicable(std::string_view) const { return false; }
bool Device::ku_band() const { return false; }
bool Device::old_software() const { return false; }
void Device::set_ident(std::string_view text) { ident = text; }
bool Device::set_fault(std::string_view, bool) { return false; }
bool Device::set_not_applicable(std::string_view, bool) { return false; }

Station Station::redundant() { return Station{}; }
Station Station::single() { return Station{}; }
Device& Station::rsu() { return devices_.at(0); }
Device& Station::unit_a() { return devices_.at(0); }
Device& Station::unit_b() { return devices_.at(0); }
Device* Station::device(std::string_view) { return nullptr; }
std::optional<Answer> Station::receive(std::string_view, const LineSettings&) { return std::nullopt; }
std::vector<Answer> Station::feed(std::string_view, const LineSettings&) { return {}; }
std::string Station::control(std::string_view, bool* ok) {
    if (ok) *ok = false;
    return "";
}
const char* Station::control_help() { return ""; }
bool parse_scenario(std::string_view, std::vector<ScenarioStep>&, std::string&) { return true; }

}  // namespace korvan::sim
