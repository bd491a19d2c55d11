// KORVAN as an AgentX subagent of the station's snmpd, built as a module that
// korvan loads only for --agentx, so a korvan started without it maps no
// net-snmp at all. The agent's descriptors and alarms join the program's one
// wait (a platform wait source); requests are answered from the program's
// state in its own thread, between two passes of the main loop, and never
// touch the bus.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>
#include <net-snmp/agent/agent_sysORTable.h>
#include <sys/select.h>
#include <syslog.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>

#include "base/state.h"
#include "base/station_events.h"
#include "platform/wait_source.h"
#include "snmp/mib_view.h"

namespace korvan::snmp {

namespace {

constexpr const char* agent_name = "korvan";
// While the master agent is away the subagent tries again at this interval;
// it registers within that time of the master coming back.
constexpr int reconnect_seconds = 5;

std::vector<oid> agent_oid(const Oid& o) { return {o.begin(), o.end()}; }

void set_value(netsnmp_variable_list* vb, const Instance& i) {
    switch (i.kind) {
    case Instance::octets:
        snmp_set_var_typed_value(vb, ASN_OCTET_STR, i.text.data(), i.text.size());
        return;
    case Instance::integer: {
        const long v = long(i.number);
        snmp_set_var_typed_value(vb, ASN_INTEGER, &v, sizeof v);
        return;
    }
    default: {
        const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch()).count();
        const u_long v = u_long(served_number(i, now));
        const u_char type = i.kind == Instance::counter32                                     ? ASN_COUNTER
                            : i.kind == Instance::gauge32 || i.kind == Instance::seconds_since ? ASN_GAUGE
                                                                                               : ASN_UNSIGNED;
        snmp_set_var_typed_value(vb, type, &v, sizeof v);
        return;
    }
    }
}

bool oid_less(const Oid& a, const oid* b, size_t b_length) {
    return std::lexicographical_compare(a.begin(), a.end(), b, b + b_length,
                                        [](uint32_t x, oid y) { return oid(x) < y; });
}
bool oid_less(const oid* a, size_t a_length, const Oid& b) {
    return std::lexicographical_compare(a, a + a_length, b.begin(), b.end(),
                                        [](oid x, uint32_t y) { return x < oid(y); });
}

// The registration is read-only, so the agent itself refuses every SET with
// notWritable; GET and GETNEXT (GETBULK arrives as GETNEXT) are served here.
int handle_request(netsnmp_mib_handler*, netsnmp_handler_registration*, netsnmp_agent_request_info* info,
                   netsnmp_request_info* requests) {
    const std::vector<Instance> all = mib_instances();
    for (netsnmp_request_info* r = requests; r; r = r->next) {
        if (r->processed) continue;
        netsnmp_variable_list* vb = r->requestvb;
        const oid* name = vb->name;
        const size_t length = vb->name_length;
        if (info->mode == MODE_GET) {
            auto it = std::find_if(all.begin(), all.end(), [&](const Instance& i) {
                return !oid_less(i.oid, name, length) && !oid_less(name, length, i.oid);
            });
            if (it == all.end())
                netsnmp_set_request_error(info, r, SNMP_NOSUCHINSTANCE);
            else
                set_value(vb, *it);
        } else if (info->mode == MODE_GETNEXT) {
            auto it = std::find_if(all.begin(), all.end(), [&](const Instance& i) { return oid_less(name, length, i.oid); });
            if (it == all.end()) continue;  // past the last: the agent goes on to the next subtree
            const std::vector<oid> next = agent_oid(it->oid);
            snmp_set_var_objid(vb, next.data(), next.size());
            set_value(vb, *it);
        } else {
            netsnmp_set_request_error(info, r, SNMP_ERR_NOTWRITABLE);
        }
    }
    return SNMP_ERR_NOERROR;
}

// net-snmp's messages go to the system log, never onto the operator's screen.
int log_message(int, int, void* server_arg, void*) {
    const auto* m = static_cast<const snmp_log_message*>(server_arg);
    if (m && m->msg) ::syslog(LOG_DAEMON | (m->priority & LOG_PRIMASK), "agentx: %s", m->msg);
    return 0;
}

class Subagent final : public platform::WaitSource, public StationListener {
public:
    bool start(const std::string& address) {
        snmp_disable_log();
        snmp_enable_calllog();
        snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, log_message, nullptr);
        // A write to a master agent that just went away must not end korvan.
        struct sigaction was {};
        if (::sigaction(SIGPIPE, nullptr, &was) == 0 && was.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);

        netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
        netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, address.c_str());
        // Alarms run from the program's wait, not from SIGALRM; no
        // configuration or state files of the machine are read or written.
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_ALARM_DONT_USE_SIG, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        if (init_agent(agent_name) != 0) return false;
        // After init_agent, which sets its own default of 15 s.
        netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL, reconnect_seconds);

        for (const Subtree& subtree : station_subtrees()) {
            const std::vector<oid> root = agent_oid(subtree.oid);
            netsnmp_handler_registration* reg = netsnmp_create_handler_registration(
                "korvan", handle_request, root.data(), root.size(), HANDLER_CAN_RONLY);
            if (!reg) return false;
            reg->range_subid = int(subtree.range_subid);
            reg->range_ubound = subtree.range_upper;
            if (netsnmp_register_handler(reg) != MIB_REGISTERED_OK) return false;
        }
        // The master lists the capabilities in its sysORTable (sent again at every connection).
        std::vector<oid> capabilities = agent_oid(agent_capabilities_oid());
        register_sysORTable(capabilities.data(), capabilities.size(), "KORVAN-CAPABILITY-MIB::korvanAgentCapabilities");
        init_snmp(agent_name);  // connects now, or keeps trying while the master is away
        platform::add_wait_source(this);
        add_station_listener(this);
        return true;
    }

    ~Subagent() override {
        remove_station_listener(this);
        platform::remove_wait_source(this);
        snmp_shutdown(agent_name);
    }

    int64_t prepare_wait(std::vector<pollfd>& fds, int64_t now_ns) override {
        int count = 0;
        fd_set readable;
        FD_ZERO(&readable);
        timeval timeout{};
        int block = 1;
        snmp_select_info(&count, &readable, &timeout, &block);
        for (int fd = 0; fd < count; ++fd)
            if (FD_ISSET(fd, &readable)) fds.push_back({fd, POLLIN, 0});
        if (block) return INT64_MAX;
        return now_ns + int64_t(timeout.tv_sec) * 1000000000 + int64_t(timeout.tv_usec) * 1000;
    }

    // Reads what arrived, answers it and runs the agent's alarms (the ping
    // that notices a master gone, the reconnection); never waits.
    void serve() override { agent_check_and_process(0); }

    void fault_recorded(const FaultRecord& record) override { notify(fault_raised_notification(record)); }
    void fault_cleared(int device, int row) override { notify(fault_cleared_notification(device, row)); }
    void communication_changed(int device, bool lost) override { notify(communication_notification(device, lost)); }

private:
    static void notify(const Notification& notification) {
        static const oid snmp_trap_oid[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
        netsnmp_variable_list* vars = nullptr;
        const std::vector<oid> trap = agent_oid(notification.oid);
        snmp_varlist_add_variable(&vars, snmp_trap_oid, OID_LENGTH(snmp_trap_oid), ASN_OBJECT_ID, trap.data(),
                                  trap.size() * sizeof(oid));
        for (const Instance& i : notification.objects) {
            const std::vector<oid> name = agent_oid(i.oid);
            netsnmp_variable_list* vb = snmp_varlist_add_variable(&vars, name.data(), name.size(), ASN_NULL, nullptr, 0);
            if (vb) set_value(vb, i);
        }
        send_v2trap(vars);
        snmp_free_varbind(vars);
    }
};

}  // namespace

}  // namespace korvan::snmp

// The module's two entry points, looked up by korvan with dlsym.
extern "C" void* korvan_agentx_start(const char* address) {
    auto* agent = new korvan::snmp::Subagent;
    if (agent->start(address ? address : "")) return agent;
    delete agent;
    return nullptr;
}

extern "C" void korvan_agentx_stop(void* agent) { delete static_cast<korvan::snmp::Subagent*>(agent); }
