// The SNMP subagent as korvan sees it: a module loaded only for --agentx,
// started before the program and stopped after it.
#pragma once

#include <string>
#include <string_view>

namespace korvan {

// What the subagent can reach a master agent through, AgentX being a stream
// protocol: a socket path ("/run/korvan/agentx", "unix:agentx") or
// "tcp:HOST:PORT". "" for such an address, else why it is none.
std::string agentx_address_problem(std::string_view address);

class AgentxModule {
public:
    AgentxModule() = default;
    AgentxModule(const AgentxModule&) = delete;
    AgentxModule& operator=(const AgentxModule&) = delete;
    ~AgentxModule();
    // Loads korvan-snmp.so and connects to the master agent at `address`
    // (a master that is not there yet is tried again). False with *error set
    // when the module cannot be loaded or set up.
    bool start(const std::string& address, std::string* error);

private:
    void* agent_ = nullptr;
    void (*stop_)(void*) = nullptr;
};

}  // namespace korvan
