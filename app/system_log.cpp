/*
 * Turns station events into one-line syslog messages. A facility name is first looked up in a
 * table, and the resulting code goes to the constructor, which opens the log connection for the
 * whole process until the destructor closes it. In between, each event builds its text and sends
 * it through one shared helper.
 */
#include "app/system_log.h"

#include <syslog.h>

#include <string>

#include "base/state.h"

#ifndef KORVAN_VERSION
#define KORVAN_VERSION "unknown"
#endif

namespace korvan {

namespace {

struct Facility {
    std::string_view name;
    int code;
};
constexpr Facility facilities[] = {
    {"user", LOG_USER},     {"daemon", LOG_DAEMON}, {"local0", LOG_LOCAL0}, {"local1", LOG_LOCAL1},
    {"local2", LOG_LOCAL2}, {"local3", LOG_LOCAL3}, {"local4", LOG_LOCAL4}, {"local5", LOG_LOCAL5},
    {"local6", LOG_LOCAL6}, {"local7", LOG_LOCAL7},
};

// The fault texts are padded into columns ("HPA:  High ..."); a log line
// reads better with single blanks and none at the end.
std::string single_blanks(std::string_view text) {
    std::string out;
    for (char c : text) {
        // An empty result counts as a preceding blank, so leading blanks vanish too: "  HPA:  High
        // " becomes "HPA: High " here.
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    // Runs are already collapsed, so at most one blank can be left to remove.
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The fixed "%s" keeps a percent sign in the message from being read as a conversion.
void log(int priority, const std::string& message) { ::syslog(priority, "%s", message.c_str()); }

}  // namespace

bool system_log_facility(std::string_view name, int& facility) {
    for (const Facility& f : facilities)
        if (f.name == name) {
            facility = f.code;
            return true;
        }
    // An unknown name leaves `facility` as the caller set it.
    return false;
}

// openlog may keep the pointer to the identity, so it must outlive the connection, as a literal
// does.
SystemLog::SystemLog(int facility) { ::openlog("korvan", LOG_PID | LOG_NDELAY, facility); }

SystemLog::~SystemLog() { ::closelog(); }

void SystemLog::program_started() {
    const std::string station = S.redundant_flag ? "redundant system, RSU" : "single MVX-740";
    // com_port counts from zero: 0 is logged as COM1.
    log(LOG_NOTICE, "KORVAN " KORVAN_VERSION " started: " + station + " at address " + std::to_string(S.user_addr) +
                        " on COM" + std::to_string(S.com_port + 1));
}

void SystemLog::program_stopping() { log(LOG_NOTICE, "KORVAN stopping"); }

void SystemLog::fault_recorded(const FaultRecord& record) {
    log(LOG_WARNING, single_blanks(std::string(record.equipment.view()) + " " + std::string(record.text.view())));
}

void SystemLog::communication_changed(int device, bool lost) {
    log(LOG_NOTICE, std::string(equipment_name(device)) + (lost ? ": communication lost" : ": communication back"));
}

}  // namespace korvan
