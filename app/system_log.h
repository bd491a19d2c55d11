// The station's events in the system log (syslog(3), identity "korvan"):
// each new fault record at warning level, a device's communication lost or
// back and the program starting and stopping at notice level, so that
// rsyslog can keep them or forward them to the station's log server.
#pragma once

#include <string_view>

#include "base/station_events.h"

namespace korvan {

class SystemLog : public StationListener {
public:
    explicit SystemLog(int facility);  // a LOG_... facility
    ~SystemLog() override;
    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    void program_started() override;
    void program_stopping() override;
    void fault_recorded(const FaultRecord& record) override;
    void communication_changed(int device, bool lost) override;
};

// The facility named "user", "daemon" or "local0" to "local7"; false for any other.
bool system_log_facility(std::string_view name, int& facility);

}  // namespace korvan
