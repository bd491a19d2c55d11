// The inside of the platform layer: a Platform is what the free functions of
// platform.h act on. The host and the virtual platform each supply the clock,
// the display backend, the serial devices and the blocking wait; the common
// code here does the rest (countdown timers, receive buffering and callbacks,
// the transmit queue, the key queue, display forwarding to one page).
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display_backend.h"
#include "platform/file_access.h"
#include "platform/graphics_page.h"
#include "platform/line_settings.h"
#include "platform/platform.h"
#include "platform/wait_policy.h"
#include "platform/wait_source.h"

namespace korvan::platform {

// Clock ticks of 1193182 / 65536 per second: the time of tick j after a start,
// and how many whole ticks fit into a span, exact to the nanosecond.
int64_t tick_time_ns(int64_t j);
int64_t ticks_in(int64_t span_ns);

// The speeds a serial line can be set to (those termios knows).
bool standard_baud(uint32_t baud);

// One serial line as the port layer drives it: a UART behind a tty, or a
// virtual port of the tests.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;
    virtual bool knows_baud(uint32_t baud) const = 0;
    virtual void set_line(const LineSettings& line) = 0;
    virtual void set_rts(bool on) = 0;
    virtual void set_dtr(bool on) = 0;
    // Hands bytes to the transmitter; they leave in order. False when the
    // line took none of them (it is down, or it failed on the write).
    virtual bool send(std::string_view bytes) = 0;
    // False while the line is away (hung up, unplugged) and not yet reopened.
    virtual bool line_up() const { return true; }
    // True once every byte handed over has left, last bit included.
    virtual bool sent(int64_t now) = 0;
    // Appends the bytes received up to now, at most `most` of them (the rest
    // wait for the next call); keeps the device alive (reopens).
    virtual void receive(int64_t now, std::string& out, size_t most) = 0;
    virtual void flush_rx(int64_t now) = 0;
    virtual void flush_tx(int64_t now) = 0;
    virtual void close() = 0;
    // The record of the program's calls (virtual ports keep one).
    virtual void note(std::string_view op, std::string detail) = 0;
    // For the blocking wait: a descriptor to watch (-1 none), whether it
    // waits to be writable, and the next moment it wants servicing.
    virtual int fd() const { return -1; }
    virtual bool wants_write() const { return false; }
    virtual int64_t next_event_ns(int64_t now) const = 0;
};

struct Port {
    PortHandle handle = 0;
    int index = 0;
    std::shared_ptr<SerialDevice> device;
    std::vector<uint8_t> rx;  // ring buffer of the requested size
    size_t rx_head = 0, rx_count = 0;
    std::string tx_queue;     // queued, not yet handed to the device
    bool tx_held = false;
    bool rx_enabled = true;
    RxCallback callback = nullptr;
    // The bytes sent since reception was last disabled, and how many of them
    // the line has given back so far: a two-wire bus echoes the frame.
    std::string echo;
    size_t echo_seen = 0;
    size_t echo_held = 0;  // of those, received with reception enabled: held back until the echo is whole
    LineSettings line{};
    bool ready = true;  // the last wait found its descriptor ready
    bool line_up = true;  // the device's line_up() when last looked at
};

struct Timer {
    TimerHandle handle = 0;
    volatile int32_t* counter = nullptr;
    void (*callback)() = nullptr;
    int64_t created_ns = 0;
    int64_t ticks_done = 0;
    bool active = true;
};

class Platform {
public:
    virtual ~Platform() = default;

    // ---- what each platform supplies ----
    virtual int64_t now_ns() const = 0;  // monotonic
    virtual TimeOfDay local_time() const = 0;
    virtual CalendarDate local_date() const = 0;
    virtual int64_t next_half_second_ns() const = 0;  // monotonic time of the next boundary
    virtual std::unique_ptr<DisplayBackend> choose_backend(int mode) = 0;
    virtual std::shared_ptr<SerialDevice> open_device(int index, int* status) = 0;
    // Blocks until one of the descriptors is ready or the deadline passes.
    virtual void block(std::vector<pollfd>& fds, int64_t deadline_ns) = 0;
    virtual bool exit_signalled() const = 0;
    // Events of the platform itself (scripted keys): serviced in own_service.
    virtual int64_t next_own_event_ns() const { return no_event; }
    virtual void own_service() {}
    // Least time between two presentations of the page.
    virtual int64_t present_interval_ns() const { return 20 * ns_per_ms; }
    // Least time from bytes handed to a port to the next presentation. A
    // pseudo-terminal (the simulator, a network serial link) passes written
    // bytes on in a kernel worker woken on the writer's CPU: drawing at once
    // would keep the command from leaving until the drawing is done.
    virtual int64_t present_after_write_ns() const { return 2 * ns_per_ms; }

    // ---- common work ----
    void service();
    void wait_for_event() { wait_for_event_or_half_second(next_half_second); }
    // Of the half-second boundaries only the one that brings the count to
    // `count` ends the wait (next_half_second: the next one; no_half_second:
    // none).
    static constexpr int64_t next_half_second = INT64_MIN;
    void wait_for_event_or_half_second(int64_t count);
    // The next moment something is due, the half-second boundary that
    // brings the count to `count` among them; about to wait, the page is due
    // as soon as the least time between presentations allows.
    int64_t next_event_ns(bool about_to_wait = false, int64_t count = no_half_second) const;
    int64_t half_seconds() const { return waits_.half_seconds(); }
    void push_key(int c);
    void push_extended(int scan_code);
    Port* port(PortHandle handle);
    void note_port_write() { waits_.port_written(now_ns()); }

    GraphicsPage page;
    std::unique_ptr<DisplayBackend> backend;
    int mode = -1;
    DisplayChoice display_choice = DisplayChoice::automatic;
    std::string display_failure;  // why the last choose_backend found none
    KeyQueue keys;
    bool window_closed = false;
    std::vector<Timer> timers;
    TimerHandle last_timer = 0;
    std::vector<Port> ports;
    PortHandle last_port = 0;
    PortOpenFailure port_failure;  // of the last port_open
    const PortEvents* port_events = nullptr;  // who is told what happens on the ports
    std::vector<WaitSource*> wait_sources;
    // The files, the disk itself unless the platform stands between.
    std::shared_ptr<FileAccess> files = std::make_shared<FileAccess>();

private:
    void service_timers(int64_t now);
    void count_half_seconds(int64_t now);
    bool shows_blink_steps() const { return backend && backend->shows_blink_steps(); }
    void service_ports(int64_t now);
    void note_ready(const std::vector<pollfd>& fds);  // the lines the wait found ready
    void pump_display(int64_t now);
    bool page_changed() const;
    void present_display(int64_t now, bool about_to_wait);
    int64_t present_due_ns(int64_t now, bool about_to_wait) const;
    WaitPolicy::Spacing present_spacing() const { return {present_interval_ns(), present_after_write_ns()}; }
    void store_received(Port& p, uint8_t byte);
    void keep_received(Port& p, uint8_t byte);
    void note_line_state(Port& p);
    bool take_echo(Port& p, uint8_t byte);
    void serve_wait_sources();

    bool in_service_ = false;
    uint64_t input_events_ = 0;  // keys and received bytes so far
    uint64_t input_seen_ = 0;    // ... when wait_for_event last returned
    uint64_t presented_generation_ = UINT64_MAX;
    uint32_t presented_cursor_ = UINT32_MAX;  // cursor_state() of the page presented last
    WaitPolicy waits_;  // when to present, look again and count the half seconds
    KeyQueue pumped_keys_;           // what the backend's pump gave, on its way to `keys`
    std::vector<pollfd> wait_fds_;   // what the blocking wait watches
};

// The platform the free functions act on; installing null removes it. Asking
// for it with none installed ends the program with a message.
Platform& current_platform();
void install_platform(Platform* p);
Platform* installed_platform();

}  // namespace korvan::platform
