#include "app/agentx_module.h"

#include "app/module_loader.h"

namespace korvan {

bool AgentxModule::start(const std::string& address, std::string* error) {
    void* module = open_program_module("korvan-snmp.so", error);
    if (!module) return false;
    using Start = void* (*)(const char*);
    auto start = reinterpret_cast<Start>(module_function(module, "korvan_agentx_start", error));
    stop_ = reinterpret_cast<void (*)(void*)>(module_function(module, "korvan_agentx_stop", error));
    if (!start || !stop_) return false;
    agent_ = start(address.c_str());
    if (!agent_ && error) *error = "the subagent could not be set up";
    return agent_ != nullptr;
}

AgentxModule::~AgentxModule() {
    if (agent_) stop_(agent_);
}

}  // namespace korvan
