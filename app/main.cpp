// korvan: the command line around the program. Without options it starts
// exactly as it always has; the options add what a station PC or a service
// needs around that (no question, another folder, a bus trace, the system log,
// the SNMP subagent).
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/agentx_module.h"
#include "app/app.h"
#include "app/command_line.h"
#include "base/state.h"
#include "app/system_log.h"
#include "link/bus_trace.h"
#include "platform/platform.h"

namespace {

using namespace korvan;

int fail(const std::string& report) {
    std::fprintf(stderr, "korvan: %s\n", report.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    Options& o = S.options;
    if (!parse_options(korvan_options(), argc, argv, o, &error)) {
        std::fprintf(stderr, "korvan: %s\nTry 'korvan --help'.\n", error.c_str());
        return 2;
    }
    if (o.help || o.version) {
        std::fputs(o.help ? usage_text(korvan_options()).c_str() : version_text().c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    // A trace reader or a peer that goes away is met as EPIPE where it is
    // written, never as a signal that ends the program unsaved.
    std::signal(SIGPIPE, SIG_IGN);
    platform::install_host_platform();
    platform::set_display_choice(o.display);
    // Opened before --dir takes effect: FILE is named from where korvan was started.
    if (!o.trace.empty() && !open_bus_trace(o.trace, &error)) return fail("--trace: " + error);
    if (!o.dir.empty() && ::chdir(o.dir.c_str()) != 0) return fail("--dir " + o.dir + ": " + std::strerror(errno));
    // Checked before the screen is taken, so the reason stays readable.
    if (o.yes && ::access("korvan.ini", R_OK) != 0) return fail(no_settings_report(errno));
    std::unique_ptr<SystemLog> system_log;
    if (o.syslog) {
        system_log = std::make_unique<SystemLog>(o.syslog_facility);
        add_station_listener(system_log.get());
    }
    AgentxModule agentx;  // stopped when main returns, after the program's end
    if (!o.agentx.empty() && !agentx.start(o.agentx, &error)) return fail("--agentx " + o.agentx + ": " + error);
    return run_program();
}
