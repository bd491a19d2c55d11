// The SNMP subagent as korvan sees it: a module loaded only for --agentx,
// started before the program and stopped after it.
#pragma once

#include <string>

namespace korvan {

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
