// What korvan's command line chose, kept in the program state. Started
// without options every member keeps its default and the program runs as it
// always has.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace korvan {

struct Options {
    bool help = false;
    bool version = false;
    bool yes = false;       // answer the start-up question with Yes at once
    std::string dir;        // folder of the three files and the COM links ("" the current one)
    std::string trace;      // bus trace file, "-" standard error ("" none)
    platform::DisplayChoice display = platform::DisplayChoice::automatic;
    bool syslog = false;
    int syslog_facility = 0;  // a LOG_... facility of syslog(3), with syslog
    std::string agentx;     // the master agent's AgentX address ("" no SNMP at all)
    int32_t station = 1;        // the station's number in the SNMP tables
    std::string station_name;   // its name there ("" the host name)
};

}  // namespace korvan
