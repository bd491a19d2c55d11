// The virtual platform: time moves only when the program waits or the test
// advances it, keys come from a script, the page goes to the memory backend
// and the serial ports are in-process lines with a record of every call.
#include "platform/virtual_platform.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>

#include "platform/platform_impl.h"

namespace korvan::platform {

namespace {

constexpr int64_t ns_per_day = 86400 * ns_per_s;
constexpr int64_t half_second_ns = 500 * ns_per_ms;

// Gives the days since 1970-01-01, so 2 January 1970 is 1. A day past the end of its month runs on
// into the next: 31 February 1994 counts as 3 March.
int64_t days_of(int year, int month, int day) {
    using namespace std::chrono;
    return sys_days(std::chrono::year(year) / month / day).time_since_epoch().count();
}

// What a UART set to `port` makes of a byte sent with `sender`'s settings:
// at the same speed the byte arrives (parity is not checked); at another
// speed the framing is lost and it arrives as all ones.
uint8_t as_received(uint8_t byte, const LineSettings& sender, const LineSettings& port) {
    // With 7 data bits at the same speed, 0xC1 arrives as 0x41; at another speed it arrives as
    // 0x7F, or as 0xFF with 8 data bits.
    uint8_t mask = port.data_bits == 7 ? 0x7F : 0xFF;
    return uint8_t((sender.baud == port.baud ? byte : 0xFF) & mask);
}

}  // namespace

// ---- the platform -----------------------------------------------------------------

struct VirtualPlatform::Impl : Platform {
    // The base class works on the same file object that set_file_write_budget() changes later, so
    // a new budget takes effect at once.
    explicit Impl(VirtualPlatform& o) : owner(o) { files = disk; }

    int64_t now_ns() const override { return now; }
    int64_t clock_ns() const { return clock_base + now; }  // since 1970-01-01 00:00 local

    TimeOfDay local_time() const override {
        int64_t t = clock_ns() % ns_per_day;
        TimeOfDay d;
        d.hour = int(t / (3600 * ns_per_s));
        d.minute = int(t / (60 * ns_per_s) % 60);
        d.second = int(t / ns_per_s % 60);
        d.hundredths = int(t / (10 * ns_per_ms) % 100);
        return d;
    }

    CalendarDate local_date() const override {
        using namespace std::chrono;
        year_month_day ymd{sys_days(days(clock_ns() / ns_per_day))};
        return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))};
    }

    // The boundary follows the wall clock, not the running time. At a clock time of 10:00:00.20
    // the result is now + 300 ms; exactly on a boundary it is a full half second later, never now
    // itself.
    int64_t next_half_second_ns() const override { return now + half_second_ns - clock_ns() % half_second_ns; }

    std::unique_ptr<DisplayBackend> choose_backend(int m) override {
        if (owner.video_fails) {
            display_failure = "the test display shows no mode";
            return nullptr;
        }
        auto b = make_memory_backend(owner.display_blinks_cursor);
        if (!b || !b->open(m)) return nullptr;
        return b;
    }

    std::shared_ptr<SerialDevice> open_device(int index, int* status) override;

    void block(std::vector<pollfd>&, int64_t deadline_ns) override {
        // A wait without a deadline still has to move time, or a program that idles in a loop
        // would stand still for ever.
        if (deadline_ns == no_event) deadline_ns = now + owner.idle_wait_ns;
        // Nothing really sleeps: time jumps to the deadline, and a deadline already past leaves it
        // where it is.
        now = std::max(now, deadline_ns);
        ++owner.waits;
    }
    bool exit_signalled() const override { return exit; }
    int64_t present_interval_ns() const override { return 0; }

    int64_t next_own_event_ns() const override { return script.empty() ? no_event : script.front().first; }
    void own_service() override {
        // Takes every entry whose time has come, not just one, because a wait can jump over
        // several of them.
        while (!script.empty() && script.front().first <= now) {
            for (int c : script.front().second) push_key(c);
            script.pop_front();
        }
    }

    void add_script(int64_t at, std::vector<int> seq) {
        // The script stays sorted by time, which next_own_event_ns() and own_service() rely on
        // when they look at the front alone. Inserting after equal times keeps two entries for the
        // same moment in the order they were added.
        auto pos = std::upper_bound(script.begin(), script.end(), at,
                                    [](int64_t t, const auto& e) { return t < e.first; });
        script.insert(pos, {at, std::move(seq)});
    }

    VirtualSerialPort& serial(int index);

    VirtualPlatform& owner;
    int64_t now = 0;
    // The clock starts at 10:00 on 14 March 1994, so a run does not depend on the real date. The
    // setters move this base and leave `now` alone, so no pending deadline shifts.
    int64_t clock_base = days_of(1994, 3, 14) * ns_per_day + 10 * 3600 * ns_per_s;
    std::deque<std::pair<int64_t, std::vector<int>>> script;
    // Ports are held by pointer, so the references handed out by serial() stay good as more are
    // added.
    std::map<int, std::unique_ptr<VirtualSerialPort>> serials;
    bool exit = false;
    Platform* previous = nullptr;
    std::shared_ptr<BudgetedFileAccess> disk = std::make_shared<BudgetedFileAccess>();
};

// ---- a virtual serial line --------------------------------------------------------

struct VirtualSerialPort::Impl : SerialDevice {
    Impl(VirtualSerialPort& p, const VirtualPlatform::Impl& c) : port(p), clock(c) {}

    struct Arrival {
        int64_t at;
        uint8_t byte;
        // Kept with each byte because the effect of differing settings is worked out only on
        // reading, against the port's settings at that time.
        LineSettings sender;
    };
    struct Outgoing {
        int64_t end;
        char byte;
    };

    bool knows_baud(uint32_t baud) const override { return standard_baud(baud); }
    void set_line(const LineSettings& settings) override { port.line = settings; }
    void set_rts(bool on) override { port.rts = on; }
    void set_dtr(bool) override {}

    bool send(std::string_view bytes) override {
        if (port.hung_up) return false;
        // New bytes queue behind those still going out. With 1 ms a character, now at 10 ms and
        // the line busy until 12 ms, three bytes end at 13, 14 and 15 ms.
        int64_t t = std::max(clock.now, busy_until);
        int64_t each = port.line.char_time_ns();
        for (char c : bytes) {
            t += each;
            outgoing.push_back({t, c});
        }
        busy_until = t;
        burst += bytes;
        return true;
    }

    bool line_up() const override { return !port.hung_up; }

    bool sent(int64_t now) override { return busy_until <= now; }

    // Also moves the sending side on: finished characters go to the record, and a completed burst
    // is echoed and reported, before anything is read. `most` limits the whole length of `out`,
    // including what it held on entry; the rest waits for the next call.
    void receive(int64_t now, std::string& out, size_t most) override {
        if (port.hung_up) {
            arrivals.clear();
            return;
        }
        while (!outgoing.empty() && outgoing.front().end <= now) {
            port.transmitted += outgoing.front().byte;
            outgoing.pop_front();
        }
        if (outgoing.empty() && !burst.empty()) {
            std::string done;
            // The burst is emptied before the callback runs, so anything sent from inside it
            // starts a new burst.
            done.swap(burst);
            // deliver() adds one character time before each byte, so the start is counted back
            // from the end of the burst: three characters of 1 ms ending at 15 ms are echoed at
            // 13, 14 and 15 ms.
            if (port.echo) deliver(done, busy_until - int64_t(done.size()) * port.line.char_time_ns(), port.line);
            if (port.on_transmit) port.on_transmit(done, port.line, busy_until);
        }
        noise.skip_lost(now);
        while (out.size() < most) {
            const bool arrival_due = !arrivals.empty() && arrivals.front().at + port.latency_ns <= now;
            const bool noise_due = noise.due(now);
            // Merges the two sources by time, with the delivered byte first on a tie. Latency
            // decides when a delivered byte may be read, but not its place in this order.
            if (arrival_due && (!noise_due || arrivals.front().at <= noise.next_at)) {
                const Arrival& a = arrivals.front();
                // Bytes that came in while the port was still closed are taken off the queue but
                // not handed over.
                if (a.at >= opened_at) out += char(as_received(a.byte, a.sender, port.line));
                arrivals.pop_front();
            } else if (noise_due) {
                const uint8_t byte = noise.take();
                if (noise.next_at >= opened_at) out += char(byte & (port.line.data_bits == 7 ? 0x7F : 0xFF));
            } else {
                break;
            }
        }
    }

    void flush_rx(int64_t now) override {
        while (!arrivals.empty() && arrivals.front().at + port.latency_ns <= now) arrivals.pop_front();
        noise.skip_lost(now);
        while (noise.due(now)) noise.take();
    }

    void flush_tx(int64_t now) override {
        // A character already on the wire finishes; the rest never starts.
        int64_t each = port.line.char_time_ns();
        size_t dropped = 0;
        // A character starts one character time before its end. With 1 ms each, ends at 13, 14 and
        // 15 ms and now at 12.5 ms, the last two are dropped and the first, begun at 12 ms, stays.
        while (!outgoing.empty() && outgoing.back().end - each >= now) {
            outgoing.pop_back();
            ++dropped;
        }
        // The burst loses the same number of characters from its end, so the echo and the callback
        // see only what really went out.
        burst.resize(burst.size() - std::min(dropped, burst.size()));
        busy_until = outgoing.empty() ? std::min(busy_until, now) : outgoing.back().end;
    }

    void close() override { port.is_open = false; }

    void note(std::string_view op, std::string detail) override {
        port.calls.push_back({std::string(op), std::move(detail), clock.now});
    }

    int64_t next_event_ns(int64_t) const override {
        int64_t next = arrivals.empty() ? no_event : arrivals.front().at + port.latency_ns;
        // The end of a burst is an event of its own, since the echo and the callback wait for a
        // receive() at or after it.
        if (!burst.empty()) next = std::min(next, busy_until);
        if (noise.next_at < noise.until) next = std::min(next, noise.next_at);
        return next;
    }

    void deliver(std::string_view bytes, int64_t at_ns, const LineSettings& sender) {
        int64_t t = at_ns;
        for (char c : bytes) {
            t += sender.char_time_ns();
            // Keeps the queue sorted even when deliveries overlap in time; bytes with equal times
            // stay in the order of the calls.
            auto pos = std::upper_bound(arrivals.begin(), arrivals.end(), t,
                                        [](int64_t x, const Arrival& a) { return x < a.at; });
            arrivals.insert(pos, {t, uint8_t(c), sender});
        }
    }

    // Random bytes in packets of up to 64, the packets evenly spread.
    struct Noise {
        static constexpr int packet = 64;
        static constexpr int64_t kept = 4096;  // unread bytes the line holds
        int64_t next_at = no_event;            // time of the packet being handed over
        int64_t until = no_event;
        int64_t packet_ns = 0;
        int left = packet;                     // bytes still to come in that packet
        // Must not be 0: the shifts and exclusive-ors in take() would then give 0 for ever.
        uint64_t rng = 1;

        // All bytes of a packet fall due together at next_at, and no packet starts at or after
        // `until`.
        bool due(int64_t now) const { return next_at <= now && next_at < until; }
        uint8_t take() {
            rng ^= rng << 13;
            rng ^= rng >> 7;
            rng ^= rng << 17;
            if (--left == 0) {
                left = packet;
                next_at += packet_ns;
            }
            return uint8_t(rng >> 32);
        }
        // Packets older than what the line keeps are lost unread.
        void skip_lost(int64_t now) {
            const int64_t keep_ns = kept / packet * packet_ns;
            // The first test also covers a line without noise, whose packet_ns of 0 must not reach
            // the division below.
            if (next_at >= until || now - next_at <= keep_ns) return;
            // Moves by whole packets to keep the even spacing. With packets 10 ms apart 640 ms are
            // kept, so a lag of 1005 ms skips 36 packets and leaves 645 ms.
            next_at += (now - next_at - keep_ns) / packet_ns * packet_ns;
            left = packet;
        }
    };

    VirtualSerialPort& port;
    const VirtualPlatform::Impl& clock;
    Noise noise;
    std::deque<Arrival> arrivals;  // in order of arrival
    std::deque<Outgoing> outgoing;
    std::string burst;             // released since the transmitter last ran empty
    int64_t busy_until = 0;
    int64_t opened_at = 0;
};

void VirtualSerialPort::deliver(std::string_view bytes, int64_t at_ns, const LineSettings& sender) {
    impl->deliver(bytes, at_ns, sender);
}

// Replaces any earlier noise on the line. At 1000 bytes a second a packet of 64 comes every 64 ms;
// a rate below 1 counts as 1, and the spacing is at least 1 ns because skip_lost() divides by it.
void VirtualSerialPort::add_noise(int64_t from_ns, int64_t until_ns, int64_t bytes_per_s, uint64_t seed) {
    Impl::Noise& n = impl->noise;
    n.next_at = from_ns;
    n.until = until_ns;
    n.packet_ns = std::max<int64_t>(1, Impl::Noise::packet * ns_per_s / std::max<int64_t>(bytes_per_s, 1));
    n.left = Impl::Noise::packet;
    n.rng = seed ? seed : 1;
}

VirtualSerialPort& VirtualPlatform::Impl::serial(int index) {
    auto& slot = serials[index];
    if (!slot) {
        slot = std::make_unique<VirtualSerialPort>();
        slot->impl = std::make_shared<VirtualSerialPort::Impl>(*slot, *this);
    }
    return *slot;
}

// Writes `status` only on failure. The device is shared with the port, not made anew, so queued
// bytes and the record of calls outlast a close and reopen.
std::shared_ptr<SerialDevice> VirtualPlatform::Impl::open_device(int index, int* status) {
    VirtualSerialPort& sp = serial(index);
    if (sp.open_status < 0) {
        *status = sp.open_status;
        return nullptr;
    }
    if (sp.is_open) {
        *status = port_busy;
        return nullptr;
    }
    sp.is_open = true;
    sp.impl->opened_at = now;
    return sp.impl;
}

// ---- the test's handle ------------------------------------------------------------

VirtualPlatform::VirtualPlatform() : impl(std::make_unique<Impl>(*this)) {
    // Remembers the platform it displaces, so that the destructor can put it back, but only if
    // this one is still installed.
    impl->previous = installed_platform();
    install_platform(impl.get());
}

VirtualPlatform::~VirtualPlatform() {
    if (installed_platform() == impl.get()) install_platform(impl->previous);
}

int64_t VirtualPlatform::now_ns() const { return impl->now; }

void VirtualPlatform::advance_ns(int64_t ns) {
    int64_t target = impl->now + std::max<int64_t>(ns, 0);
    for (;;) {
        int64_t next = impl->next_event_ns();
        if (next > target) break;
        // Stops at each event in turn, so that it is served at its own time instead of at the
        // target. An event already overdue moves time on by 1 ns, never back.
        impl->now = std::max(next, impl->now + 1);
        impl->service();
    }
    impl->now = target;
    impl->service();
}

void VirtualPlatform::set_time_of_day(int hour, int minute, int second, int hundredths) {
    int64_t day = impl->clock_ns() / ns_per_day;
    int64_t tod = ((hour * 60LL + minute) * 60 + second) * ns_per_s + hundredths * 10 * ns_per_ms;
    // Solves base + now = the wanted time on the current day, so the clock runs on from there: set
    // to 23:59:58, it reaches the next date two seconds later.
    impl->clock_base = day * ns_per_day + tod - impl->now;
}

void VirtualPlatform::set_date(int year, int month, int day) {
    int64_t tod = impl->clock_ns() % ns_per_day;
    impl->clock_base = days_of(year, month, day) * ns_per_day + tod - impl->now;
}

void VirtualPlatform::type(std::string_view chars) {
    // The cast keeps characters from 0x80 up from turning into negative key codes.
    for (char c : chars) impl->push_key(uint8_t(c));
}

void VirtualPlatform::press_extended(int scan_code) { impl->push_extended(scan_code); }

void VirtualPlatform::type_at(int64_t at_ns, std::string_view chars) {
    std::vector<int> seq;
    for (char c : chars) seq.push_back(uint8_t(c));
    impl->add_script(at_ns, std::move(seq));
}

void VirtualPlatform::press_extended_at(int64_t at_ns, int scan_code) {
    // An extended key is a 0 followed by its scan code; both sit in one entry, so no other
    // scripted key can come between them.
    impl->add_script(at_ns, {0, scan_code & 0xFF});
}

// Counts scripted keys whose time has not come yet as well as those waiting to be read.
bool VirtualPlatform::keys_pending() const { return !impl->keys.empty() || !impl->script.empty(); }

GraphicsPage& VirtualPlatform::page() { return impl->page; }
std::string VirtualPlatform::screen_row(int row) const { return impl->page.row_text(row); }
int VirtualPlatform::colour_at(int row, int col) const { return impl->page.cell(row, col).colour; }
char VirtualPlatform::char_at(int row, int col) const { return char(impl->page.cell(row, col).ch); }

VirtualSerialPort& VirtualPlatform::serial(int index) { return impl->serial(index); }

void VirtualPlatform::request_exit() { impl->exit = true; }

void VirtualPlatform::set_file_write_budget(int64_t bytes) { impl->disk->set_write_budget(bytes); }

}  // namespace korvan::platform
