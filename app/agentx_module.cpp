/*
 * Checks the text of a master agent's address and runs the subagent through two functions looked
 * up by name in korvan-snmp.so. start() loads the module, finds both functions and only then
 * starts the agent; the handle it keeps is what the destructor passes to the stop function.
 */
#include "app/agentx_module.h"

#include <sys/un.h>

#include <charconv>

#include "app/module_loader.h"

namespace korvan {

std::string agentx_address_problem(std::string_view address) {
    const std::string_view path = address.starts_with("unix:") ? address.substr(5) : address;
    if (address.starts_with("unix:") || address.starts_with('/')) {
        if (path.empty()) return "unix: needs a socket path";
        // sun_path also has to hold the terminating zero, so a path that would fill the array
        // exactly is refused.
        if (path.size() >= sizeof(sockaddr_un{}.sun_path))
            return "the socket path is longer than " + std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) + " bytes";
        return "";
    }
    if (address.starts_with("tcp:")) {
        const std::string_view rest = address.substr(4);
        // The last colon splits off the port, so the host may contain colons itself:
        // "tcp:[::1]:705" gives port "705".
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos || colon == 0) return "tcp: needs HOST:PORT";
        const std::string_view port = rest.substr(colon + 1);
        unsigned number = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
        // from_chars stops at the first character that is no digit, so "705x" is caught because
        // end falls short of the text's end.
        if (port.empty() || ec != std::errc() || end != port.data() + port.size() || number == 0 || number > 65535)
            return "the port '" + std::string(port) + "' is not one of 1 to 65535";
        return "";
    }
    if (address.starts_with("udp:") || address.starts_with("udp6:"))
        return "AgentX runs over a stream: a socket path, unix:PATH or tcp:HOST:PORT, not UDP";
    return "'" + std::string(address) + "' is no socket path, unix:PATH or tcp:HOST:PORT";
}

bool AgentxModule::start(const std::string& address, std::string* error) {
    void* module = open_program_module("korvan-snmp.so", error);
    if (!module) return false;
    using Start = void* (*)(const char*);
    auto start = reinterpret_cast<Start>(module_function(module, "korvan_agentx_start", error));
    stop_ = reinterpret_cast<void (*)(void*)>(module_function(module, "korvan_agentx_stop", error));
    // agent_ is still null here, so the destructor does nothing after a failed lookup.
    if (!start || !stop_) return false;
    agent_ = start(address.c_str());
    if (!agent_ && error) *error = "the subagent could not be set up";
    return agent_ != nullptr;
}

AgentxModule::~AgentxModule() {
    if (agent_) stop_(agent_);
}

}  // namespace korvan
