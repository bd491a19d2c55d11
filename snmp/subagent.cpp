// KORVAN as an AgentX subagent of the station's snmpd, built as a module that
// korvan loads only for --agentx, so a korvan started without it maps no
// net-snmp at all.
//
// net-snmp's session set-up, pings and shutdown wait for the master agent,
// so everything of net-snmp runs in a thread of its own, and nothing the
// master does (absent, stopped, slow, speaking garbage) reaches the bus, the
// keys or the screen. The main loop alone reads the program's state: it
// builds the view when the station changed and hands it over, and it builds
// each notification when it is raised and queues it. The agent thread
// answers from the view it was handed and sends the queued notifications.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>
#include <net-snmp/agent/agent_callbacks.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <pthread.h>
#include <sys/select.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <string>
#include <thread>

#include "base/state.h"
#include "base/station_events.h"
#include "platform/wait_source.h"
#include "screens/screens.h"
#include "snmp/mib_view.h"
#include "snmp/snapshot.h"

// net-snmp's own AgentX client steps, exported by libnetsnmpagent but not in
// its installed headers: one attempt at opening the session (no alarms of its
// own), a ping, and a registration that says whether the master took it.
extern "C" {
int subagent_open_master_session(void);
int agentx_add_agentcaps(netsnmp_session* ss, const oid* agent_id, size_t agent_id_len, const char* descr);
int agentx_send_ping(netsnmp_session* ss);
int agentx_register(netsnmp_session* ss, oid start[], size_t startlen, int priority, int range_subid,
                    oid range_ubound, int timeout, u_char flags, const char* contextName);
// The master session's own handler of what the master sends.
int handle_agentx_packet(int operation, netsnmp_session* session, int reqid, netsnmp_pdu* pdu, void* magic);
}

namespace korvan::snmp {

namespace {

constexpr const char* agent_name = "korvan";
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// While the master agent is away the subagent tries again after a pause that
// doubles from one second up to five, so it registers within five seconds of
// the master coming back and never tries more than once a second.
constexpr auto first_retry = seconds(1);
constexpr auto last_retry = seconds(5);
// A connected master is pinged this long after it was last heard.
constexpr auto ping_interval = seconds(5);
// A master that refused the station's rows (another korvan registered the
// same station number) is asked again after a pause that doubles up to a
// minute.
constexpr auto first_registration_retry = seconds(5);
constexpr auto last_registration_retry = seconds(60);
// How long a connected master may take to answer a ping.
constexpr long answer_timeout_us = 5'000'000;
// How long korvan's end waits for the agent thread to close its session; a
// stalled master is left behind after that.
constexpr auto stop_wait = milliseconds(300);

std::vector<oid> agent_oid(const Oid& o) { return {o.begin(), o.end()}; }
Oid view_oid(const oid* name, size_t length) { return {name, name + length}; }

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
        const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        const u_long v = u_long(served_number(i, now));
        const u_char type = i.kind == Instance::counter32                                     ? ASN_COUNTER
                            : i.kind == Instance::gauge32 || i.kind == Instance::seconds_since ? ASN_GAUGE
                                                                                               : ASN_UNSIGNED;
        snmp_set_var_typed_value(vb, type, &v, sizeof v);
        return;
    }
    }
}

// What both sides hold: the agent thread may outlive the subagent object
// when korvan ends while a master keeps the thread waiting.
struct Shared {
    Handover handover;
    int wake[2] = {-1, -1};  // the main loop writes a byte: a notification queued, or stop
    int wake_main[2] = {-1, -1};  // the agent writes a byte: the refusal changed
    std::atomic<bool> stopping{false};
    std::atomic<bool> refused{false};   // the station's rows are not registered now
    std::mutex mutex;
    std::condition_variable ended_signal;
    bool ended = false;

    Shared() {
        for (int* p : {wake, wake_main})
            if (::pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0) p[0] = p[1] = -1;
    }
    ~Shared() {
        for (int fd : {wake[0], wake[1], wake_main[0], wake_main[1]})
            if (fd >= 0) ::close(fd);
    }
    static void poke(const int* p) {
        if (p[1] >= 0) (void)!::write(p[1], "x", 1);
    }
    static void drain(const int* p) {
        char buf[64];
        while (p[0] >= 0 && ::read(p[0], buf, sizeof buf) > 0) {
        }
    }
    void wake_agent() const { poke(wake); }
    void drain() const { drain(wake); }
};

// What a GET of `name` answers when the view has no such instance.
int absent(const Oid& name) { return below_a_mib_object(name) ? SNMP_NOSUCHINSTANCE : SNMP_NOSUCHOBJECT; }

void set_instance(netsnmp_variable_list* vb, const Instance& i) {
    const std::vector<oid> name = agent_oid(i.oid);
    snmp_set_var_objid(vb, name.data(), name.size());
    set_value(vb, i);
}

// GET and GETNEXT (GETBULK arrives as GETNEXT) are served from the view last
// handed over. Nothing is writable: a SET names an instance there
// (notWritable) or one that cannot be made (noCreation).
int handle_request(netsnmp_mib_handler* handler, netsnmp_handler_registration*, netsnmp_agent_request_info* info,
                   netsnmp_request_info* requests) {
    const auto* handover = static_cast<const Handover*>(handler->myvoid);
    const std::shared_ptr<const View> view = handover->view();
    for (netsnmp_request_info* r = requests; r; r = r->next) {
        if (r->processed) continue;
        netsnmp_variable_list* vb = r->requestvb;
        const Oid name = view_oid(vb->name, vb->name_length);
        if (info->mode == MODE_GET) {
            if (const Instance* i = instance_at(*view, name))
                set_value(vb, *i);
            else
                netsnmp_set_request_error(info, r, absent(name));
        } else if (info->mode == MODE_GETNEXT) {
            // Past the last: the agent goes on to the next subtree.
            if (const Instance* i = instance_after(*view, name)) set_instance(vb, *i);
        } else if (info->mode == MODE_SET_RESERVE1) {
            netsnmp_set_request_error(info, r, instance_at(*view, name) ? SNMP_ERR_NOTWRITABLE : SNMP_ERR_NOCREATION);
        }
    }
    return SNMP_ERR_NOERROR;
}

// The AgentX PDU types of the reads the master's session answers itself.
constexpr int agentx_get = 5, agentx_getnext = 6, agentx_response = 18;

// A search range's end that bounds nothing: the null OID.
bool unbounded(const netsnmp_variable_list& vb) {
    const std::size_t n = vb.val.objid ? vb.val_len / sizeof(oid) : 0;
    return std::all_of(vb.val.objid, vb.val.objid + n, [](oid s) { return s == 0; });
}

// The answer to an AgentX Get or GetNext, from the view: a GetNext's
// varbind names its range's start (included or not) and holds its end.
netsnmp_pdu* read_answer(const View& view, const netsnmp_pdu& request) {
    netsnmp_pdu* pdu = snmp_clone_pdu(const_cast<netsnmp_pdu*>(&request));
    if (!pdu) return nullptr;
    for (netsnmp_variable_list* vb = pdu->variables; vb; vb = vb->next_variable) {
        const Oid name = view_oid(vb->name, vb->name_length);
        if (request.command == agentx_get) {
            if (const Instance* i = instance_at(view, name))
                set_value(vb, *i);
            else
                snmp_set_var_typed_value(vb, u_char(absent(name)), nullptr, 0);
            continue;
        }
        const Instance* i = vb->type == ASN_PRIV_INCL_RANGE ? instance_at(view, name) : nullptr;
        if (!i) i = instance_after(view, name);
        if (i && (unbounded(*vb) || i->oid < view_oid(vb->val.objid, vb->val_len / sizeof(oid))))
            set_instance(vb, *i);
        else
            snmp_set_var_typed_value(vb, SNMP_ENDOFMIBVIEW, nullptr, 0);  // named by its start, as it came
    }
    pdu->command = agentx_response;
    pdu->errstat = 0;
    pdu->errindex = 0;
    return pdu;
}

// net-snmp's messages go to the system log, never onto the operator's screen.
int log_message(int, int, void* server_arg, void*) {
    const auto* m = static_cast<const snmp_log_message*>(server_arg);
    if (m && m->msg) ::syslog(LOG_DAEMON | (m->priority & LOG_PRIMASK), "agentx: %s", m->msg);
    return 0;
}

void send_notification(const Notification& n) {
    static const oid snmp_trap_oid[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
    netsnmp_variable_list* vars = nullptr;
    const std::vector<oid> trap = agent_oid(n.oid);
    snmp_varlist_add_variable(&vars, snmp_trap_oid, OID_LENGTH(snmp_trap_oid), ASN_OBJECT_ID, trap.data(),
                              trap.size() * sizeof(oid));
    for (const Instance& i : n.objects) {
        const std::vector<oid> name = agent_oid(i.oid);
        netsnmp_variable_list* vb = snmp_varlist_add_variable(&vars, name.data(), name.size(), ASN_NULL, nullptr, 0);
        if (vb) set_value(vb, i);
    }
    send_v2trap(vars);
    snmp_free_varbind(vars);
}

// The agent thread: the only caller of net-snmp.
class Agent {
public:
    Agent(std::shared_ptr<Shared> shared, std::string address, std::vector<Subtree> subtrees, int station)
        : shared_(std::move(shared)), address_(std::move(address)), subtrees_(std::move(subtrees)), station_(station) {}

    void run() {
        if (start()) {
            while (!shared_->stopping) {
                keep_session();
                deliver();
                wait_and_read();
            }
            // net-snmp frees the argument of every callback still registered.
            snmp_unregister_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_START, session_opened, this, 1);
            snmp_unregister_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_STOP, session_lost, this, 1);
            snmp_shutdown(agent_name);  // may wait for a stalled master; korvan does not
        } else {
            ::syslog(LOG_DAEMON | LOG_ERR, "agentx: net-snmp could not be set up; the station is not served");
        }
        std::lock_guard lock(shared_->mutex);
        shared_->ended = true;
        shared_->ended_signal.notify_all();
    }

private:
    bool start() {
        snmp_disable_log();
        snmp_enable_calllog();
        snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, log_message, nullptr);
        netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
        netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, address_.c_str());
        // Alarms run from this thread's loop, not from SIGALRM; no
        // configuration or state files of the machine are read or written.
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_ALARM_DONT_USE_SIG, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        if (init_agent(agent_name) != 0) return false;
        // No pings or reconnection alarms of net-snmp's own (after init_agent,
        // which sets its default): a master that accepts and closes would
        // make them pile up. This loop pings and reconnects instead.
        netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL, 0);
        snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_START, session_opened, this);
        snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_STOP, session_lost, this);

        // One registration per table: this station's rows of all its columns.
        for (const Subtree& subtree : subtrees_) {
            const std::vector<oid> root = agent_oid(subtree.oid);
            netsnmp_handler_registration* reg = netsnmp_create_handler_registration(
                "korvan", handle_request, root.data(), root.size(), HANDLER_CAN_RWRITE);
            if (!reg) return false;
            reg->handler->myvoid = &shared_->handover;
            reg->range_subid = int(subtree.range_subid);
            reg->range_ubound = subtree.range_upper;
            if (netsnmp_register_handler(reg) != MIB_REGISTERED_OK) return false;
        }
        taken_.assign(subtrees_.size(), false);
        init_snmp(agent_name);  // one attempt at connecting
        if (session_) {
            register_rows();
        } else {
            next_attempt_ = Clock::now() + retry_;
        }
        return true;
    }

    // Registers with the master what it has not taken yet of the station's
    // rows, one registration per table, and notes whether it took them all.
    // (The handlers registered in this process before the session was open
    // are known to net-snmp only here; it never sends them itself.)
    void register_rows() {
        if (session_ && !capabilities_listed_) {
            // The master lists KORVAN's capabilities in its sysORTable.
            std::vector<oid> capabilities = agent_oid(agent_capabilities_oid());
            capabilities_listed_ = agentx_add_agentcaps(session_, capabilities.data(), capabilities.size(),
                                                        "KORVAN-CAPABILITY-MIB::korvanAgentCapabilities") == 1;
        }
        bool refused = false;
        for (std::size_t i = 0; i < subtrees_.size() && session_; ++i) {
            if (taken_[i]) continue;
            std::vector<oid> root = agent_oid(subtrees_[i].oid);
            taken_[i] = agentx_register(session_, root.data(), root.size(), DEFAULT_MIB_PRIORITY,
                                        int(subtrees_[i].range_subid), subtrees_[i].range_upper, 0, 0, nullptr) == 1;
            refused = refused || !taken_[i];
        }
        if (refused) {
            next_registration_ = Clock::now() + registration_retry_;
            if (!shared_->refused)
                ::syslog(LOG_DAEMON | LOG_WARNING,
                         "agentx: the master agent refused station %d's rows (another korvan with that --station?); "
                         "trying again", station_);
            registration_retry_ = std::min<Clock::duration>(registration_retry_ * 2, last_registration_retry);
        } else if (session_) {
            if (shared_->refused) ::syslog(LOG_DAEMON | LOG_NOTICE, "agentx: station %d's rows registered", station_);
            registration_retry_ = first_registration_retry;
        }
        if (shared_->refused.exchange(refused) != refused) Shared::poke(shared_->wake_main);
    }

    // The master's Gets and GetNexts are answered on its session, from the
    // view. net-snmp would hand each to its internal agent and back through
    // a pair of pipes, three more waits and four more system calls an
    // object, which made a walk cost twice the round trips themselves.
    // Everything else (a SET, a master's GetBulk, the session's end) takes
    // net-snmp's own way.
    static int serve_packet(int op, netsnmp_session* session, int reqid, netsnmp_pdu* pdu, void* magic) {
        if (op == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu &&
            (pdu->command == agentx_get || pdu->command == agentx_getnext)) {
            const std::shared_ptr<const View> view = static_cast<Agent*>(magic)->shared_->handover.view();
            if (netsnmp_pdu* answer = read_answer(*view, *pdu)) {
                answer->version = session->version;
                if (!snmp_send(session, answer)) snmp_free_pdu(answer);
            }
            return 1;
        }
        // Outside a synchronous call net-snmp's own magic is none.
        return handle_agentx_packet(op, session, reqid, pdu, nullptr);
    }

    static int session_opened(int, int, void* server_arg, void* client_arg) {
        auto* self = static_cast<Agent*>(client_arg);
        self->session_ = static_cast<netsnmp_session*>(server_arg);
        self->session_->callback = serve_packet;
        self->session_->callback_magic = self;
        // On a stream a request is not sent again: net-snmp's retries would
        // repeat every notification to a master that is only slow.
        self->session_->retries = 0;
        self->session_->timeout = answer_timeout_us;
        self->heard_ = Clock::now();
        self->retry_ = first_retry;
        return 0;
    }
    static int session_lost(int, int, void*, void* client_arg) {
        auto* self = static_cast<Agent*>(client_arg);
        self->session_ = nullptr;
        self->taken_.assign(self->subtrees_.size(), false);
        self->capabilities_listed_ = false;
        self->next_attempt_ = Clock::now() + self->retry_;
        return 0;
    }

    // Opens the session when it is time to try again, and pings a master
    // not heard for a while (a ping that fails closes the session).
    void keep_session() {
        const auto now = Clock::now();
        if (!session_ && now >= next_attempt_) {
            if (subagent_open_master_session() == 0) {
                register_rows();
            } else {
                retry_ = std::min<Clock::duration>(retry_ * 2, last_retry);
                next_attempt_ = Clock::now() + retry_;
            }
        } else if (session_ && shared_->refused && now >= next_registration_) {
            register_rows();
        } else if (session_ && now >= heard_ + ping_interval) {
            ping();
        }
    }

    // True when the master answered. A master that did not is left: its
    // socket is shut, and net-snmp, reading the end of it, closes the
    // session as when a master goes away.
    bool ping() {
        heard_ = Clock::now();
        if (agentx_send_ping(session_) == 1) return true;
        heard_ = Clock::now();
        if (session_) {
            const netsnmp_transport* t = snmp_sess_transport(snmp_sess_pointer(session_));
            if (t && t->sock >= 0) ::shutdown(t->sock, SHUT_RDWR);
        }
        return false;
    }

    // Sends what waits, oldest first; it leaves the queue only once a ping
    // after it was answered, so what a master lost on its way out is sent
    // again to the next one.
    void deliver() {
        if (!session_ || shared_->handover.pending() == 0) return;
        const uint64_t dropped = shared_->handover.dropped();
        const std::vector<Notification> batch = shared_->handover.waiting();
        for (const Notification& n : batch) send_notification(n);
        if (ping()) shared_->handover.delivered(batch.size(), dropped);
    }

    void wait_and_read() {
        int count = 0;
        fd_set readable;
        FD_ZERO(&readable);
        timeval timeout{};
        int block = 1;
        snmp_select_info(&count, &readable, &timeout, &block);
        if (shared_->wake[0] >= 0) {
            FD_SET(shared_->wake[0], &readable);
            count = std::max(count, shared_->wake[0] + 1);
        }
        // Woken by net-snmp's own timeouts and alarms, the next attempt or
        // ping, and at least once a second.
        const auto now = Clock::now();
        auto until = std::min(now + seconds(1), session_ ? heard_ + ping_interval : next_attempt_);
        if (!block) until = std::min(until, now + seconds(timeout.tv_sec) + std::chrono::microseconds(timeout.tv_usec));
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(std::max(until - now, Clock::duration(0)));
        timeval wait{time_t(left.count() / 1000000), suseconds_t(left.count() % 1000000)};
        const int ready = ::select(count, &readable, nullptr, nullptr, &wait);
        if (ready > 0) {
            if (shared_->wake[0] >= 0 && FD_ISSET(shared_->wake[0], &readable)) shared_->drain();
            snmp_read(&readable);
        } else if (ready == 0) {
            snmp_timeout();
        }
        run_alarms();
        netsnmp_check_outstanding_agent_requests();
    }

    std::shared_ptr<Shared> shared_;
    std::string address_;
    std::vector<Subtree> subtrees_;
    int station_;
    netsnmp_session* session_ = nullptr;
    std::vector<bool> taken_;  // by subtree: registered with the master of this session
    bool capabilities_listed_ = false;
    Clock::duration registration_retry_ = first_registration_retry;
    Clock::time_point next_registration_{};
    Clock::duration retry_ = first_retry;
    Clock::time_point next_attempt_{};
    Clock::time_point heard_{};
};

class Subagent final : public platform::WaitSource, public StationListener {
public:
    bool start(const std::string& address) {
        if (shared_->wake[0] < 0) return false;
        // A write to a master agent that just went away must not end korvan.
        struct sigaction was {};
        if (::sigaction(SIGPIPE, nullptr, &was) == 0 && was.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
        publish();
        // The thread takes no signal: SIGTERM and SIGHUP stay the main loop's.
        sigset_t all, was_mask;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &was_mask);
        try {
            thread_ = std::thread([shared = shared_, address, subtrees = station_subtrees(), station = S.options.station] {
                Agent(shared, address, subtrees, station).run();
            });
        } catch (const std::system_error&) {
        }
        pthread_sigmask(SIG_SETMASK, &was_mask, nullptr);
        if (!thread_.joinable()) return false;
        platform::add_wait_source(this);
        add_station_listener(this);
        return true;
    }

    ~Subagent() override {
        remove_station_listener(this);
        platform::remove_wait_source(this);
        if (!thread_.joinable()) return;
        shared_->stopping = true;
        shared_->wake_agent();
        std::unique_lock lock(shared_->mutex);
        if (shared_->ended_signal.wait_for(lock, stop_wait, [&] { return shared_->ended; })) {
            lock.unlock();
            thread_.join();
        } else {
            thread_.detach();  // a master holds it; the process ends around it
        }
    }

    // Before every wait, however long the loop then sleeps: a station that
    // changed is handed over anew. The agent wakes the loop when the master's
    // refusal changes.
    int64_t prepare_wait(std::vector<pollfd>& fds, int64_t) override {
        if (station_digest() != digest_) publish();
        if (shared_->wake_main[0] >= 0) fds.push_back({shared_->wake_main[0], POLLIN, 0});
        return INT64_MAX;
    }

    // After every wait: a refusal by the master shown on the notice row.
    void serve() override {
        Shared::drain(shared_->wake_main);
        if (shared_->refused != refused_shown_) {
            refused_shown_ = shared_->refused;
            const std::string notice = "SNMP: STATION " + std::to_string(S.options.station) +
                                       " REFUSED BY THE MASTER AGENT (ANOTHER KORVAN?), TRYING AGAIN";
            S.agentx_notice = refused_shown_ ? std::string_view(notice) : std::string_view();
            show_file_notice();
        }
    }

    void fault_recorded(const FaultRecord& record) override { queue(fault_raised_notification(record)); }
    void fault_cleared(int device, int row) override { queue(fault_cleared_notification(device, row)); }
    void communication_changed(int device, bool lost) override { queue(communication_notification(device, lost)); }

private:
    void publish() {
        digest_ = station_digest();
        shared_->handover.publish(std::make_shared<const View>(mib_instances()));
    }

    void queue(Notification n) {
        shared_->handover.queue(std::move(n));
        shared_->wake_agent();
    }

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::thread thread_;
    uint64_t digest_ = 0;
    bool refused_shown_ = false;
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
