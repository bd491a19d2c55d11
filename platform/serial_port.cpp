// The serial ports of the platform layer: the free functions of platform.h
// over the installed platform's ports, receive buffering with the receive
// callback and the echo of a two-wire bus, and the transmit queue. The line
// itself is a SerialDevice (serial_posix.cpp, or a virtual port).
#include <algorithm>
#include <string>

#include "platform/platform_impl.h"

namespace korvan::platform {

namespace {

std::string number(int64_t v) { return std::to_string(v); }

}  // namespace

// ---- the ports' common work ---------------------------------------------------

Port* Platform::port(PortHandle handle) {
    for (Port& p : ports)
        if (p.handle == handle) return &p;
    return nullptr;
}

void Platform::keep_received(Port& p, uint8_t byte) {
    if (p.rx_count >= p.rx.size()) return;  // overrun: the buffer is full
    p.rx[(p.rx_head + p.rx_count) % p.rx.size()] = byte;
    ++p.rx_count;
}

// The bytes just sent coming back (the echo of a two-wire bus) are dropped,
// however late they come, as long as nothing else came first: the answer
// follows the whole frame. While they match, those received with reception
// enabled are held back; a byte that does not match ends the echo and the
// held bytes are received after all. True when the byte was taken here.
bool Platform::take_echo(Port& p, uint8_t byte) {
    if (p.echo_seen >= p.echo.size()) return false;
    if (uint8_t(p.echo[p.echo_seen]) == byte) {
        ++p.echo_seen;
        if (p.rx_enabled) ++p.echo_held;
        if (p.echo_seen == p.echo.size() && p.echo_held > 0 && port_events && port_events->echo_discarded)
            port_events->echo_discarded(p.index, std::string_view(p.echo).substr(p.echo.size() - p.echo_held));
        return true;
    }
    if (!p.rx_enabled) return false;  // dropped anyway; a later echo may still come
    const std::string held = p.echo.substr(p.echo_seen - p.echo_held, p.echo_held);
    p.echo_seen = p.echo.size();
    for (char c : held) keep_received(p, uint8_t(c));
    return false;
}

void Platform::store_received(Port& p, uint8_t byte) {
    ++input_events_;
    bool keep = !p.callback || p.callback(p.handle, byte) == 0;
    if (take_echo(p, byte)) return;
    waits_.port_heard();
    if (!keep || !p.rx_enabled) return;
    keep_received(p, byte);
}

// A line with a descriptor is read when the last wait found it ready, and
// between waits once the look is due again; one without (a virtual port)
// every time.
void Platform::service_ports(int64_t now) {
    const bool again = waits_.lines_look_due(now);
    if (again) waits_.lines_looked(now);
    std::string bytes;
    for (Port& p : ports) {
        if (p.device->fd() >= 0 && !p.ready && !again) continue;
        p.ready = false;
        bytes.clear();
        // A buffer's worth at a time: a flooding line cannot hold the
        // program here, and what is not taken waits on the line.
        p.device->receive(now, bytes, std::max<size_t>(p.rx.size(), 1));
        for (char c : bytes) store_received(p, uint8_t(c));
        note_line_state(p);
    }
}

// A line is lost and reopened only while it is read.
void Platform::note_line_state(Port& p) {
    const bool up = p.device->line_up();
    if (up == p.line_up) return;
    p.line_up = up;
    if (!port_events) return;
    if (up && port_events->line_back) port_events->line_back(p.index);
    if (!up && port_events->line_lost) port_events->line_lost(p.index);
}

void Platform::note_ready(const std::vector<pollfd>& fds) {
    for (Port& p : ports) {
        const int fd = p.device->fd();
        p.ready = std::any_of(fds.begin(), fds.end(), [fd](const pollfd& f) { return f.fd == fd && f.revents; });
    }
}

// ---- serial port ----------------------------------------------------------------

void set_port_events(const PortEvents* events) { current_platform().port_events = events; }

namespace {

void tell_line(const Platform& p, const Port& q) {
    if (p.port_events && p.port_events->line_set) p.port_events->line_set(q.index, q.line);
}

}  // namespace

PortHandle port_open(int index, uint32_t rx_size, uint32_t tx_size, int reserved, int options, int* status) {
    (void)reserved;
    Platform& p = current_platform();
    int st = 0;
    std::shared_ptr<SerialDevice> dev;
    p.port_failure = {};
    if (index < 0 || index > 7)
        st = port_bad_index;
    else if (std::any_of(p.ports.begin(), p.ports.end(), [index](const Port& q) { return q.index == index; }))
        st = port_busy;
    else
        dev = p.open_device(index, &st);
    if (status) *status = dev ? 0 : st;
    if (p.port_events && p.port_events->opened) p.port_events->opened(index, dev ? 0 : st);
    if (!dev) return 0;
    Port port;
    port.handle = ++p.last_port;
    port.index = index;
    port.device = dev;
    port.rx.resize(rx_size);
    dev->set_line(port.line);
    dev->set_dtr(options == 0);
    dev->set_rts(options == 0);
    dev->note("open", number(index) + " " + number(rx_size) + " " + number(tx_size) + " " + number(options));
    p.ports.push_back(std::move(port));
    tell_line(p, p.ports.back());
    return p.ports.back().handle;
}

PortOpenFailure last_port_open_failure() { return current_platform().port_failure; }

void port_close(PortHandle port, int options) {
    Platform& p = current_platform();
    Port* q = p.port(port);
    if (!q) return;
    q->device->note("close", number(options));
    if (p.port_events && p.port_events->closed) p.port_events->closed(q->index);
    q->device->close();
    std::erase_if(p.ports, [port](const Port& x) { return x.handle == port; });
}

namespace {

bool valid_parity(int bits) { return bits == parity_none || bits == parity_odd || bits == parity_even; }

}  // namespace

int set_line(PortHandle port, uint32_t baud, int parity_bits, int data_bits, int stop_bits) {
    Platform& p = current_platform();
    Port* q = p.port(port);
    if (!q) return -1;
    q->device->note("set_line",
                    number(baud) + " " + number(parity_bits) + " " + number(data_bits) + " " + number(stop_bits));
    LineSettings want = q->line;
    int result = 0;
    if (q->device->knows_baud(baud)) want.baud = baud;
    else result = -1;
    if (valid_parity(parity_bits)) want.parity_bits = parity_bits;
    else result = -1;
    if (data_bits == 7 || data_bits == 8) want.data_bits = data_bits;
    else result = -1;
    if (stop_bits == 1 || stop_bits == 2) want.stop_bits = stop_bits;
    else result = -1;
    q->line = want;
    q->device->set_line(want);
    tell_line(p, *q);
    return result;
}

int set_baud(PortHandle port, uint32_t baud) {
    Platform& p = current_platform();
    Port* q = p.port(port);
    if (!q) return -1;
    q->device->note("set_baud", number(baud));
    if (!q->device->knows_baud(baud)) return -1;
    q->line.baud = baud;
    q->device->set_line(q->line);
    tell_line(p, *q);
    return 0;
}

int set_parity(PortHandle port, int parity_bits) {
    Platform& p = current_platform();
    Port* q = p.port(port);
    if (!q) return -1;
    q->device->note("set_parity", number(parity_bits));
    if (!valid_parity(parity_bits)) return -1;
    q->line.parity_bits = parity_bits;
    q->device->set_line(q->line);
    tell_line(p, *q);
    return 0;
}

int read_char(PortHandle port) {
    Port* q = current_platform().port(port);
    if (!q || q->rx_count == 0) return rx_buffer_empty;
    int c = q->rx[q->rx_head];
    q->rx_head = (q->rx_head + 1) % q->rx.size();
    --q->rx_count;
    return c;
}

namespace {

void send_queued(Port& q) {
    const Platform& p = current_platform();
    if (q.device->send(q.tx_queue) && p.port_events && p.port_events->sent) p.port_events->sent(q.index, q.tx_queue);
    q.tx_queue.clear();
    current_platform().note_port_write();
}

}  // namespace

int write_buffer(PortHandle port, const char* bytes, uint32_t count, int reserved) {
    (void)reserved;
    Port* q = current_platform().port(port);
    if (!q || (!bytes && count)) return -1;
    std::string_view data(bytes ? bytes : "", count);
    q->device->note("write", std::string(data));
    q->tx_queue += data;
    // Only a frame sent with reception off (line turned around) is looked
    // for as an echo.
    if (!q->rx_enabled) q->echo += data;
    if (!q->tx_held) send_queued(*q);
    return 0;
}

void flush_rx(PortHandle port) {
    Platform& p = current_platform();
    Port* q = p.port(port);
    if (!q) return;
    q->device->note("flush_rx", "");
    q->device->flush_rx(p.now_ns());
    q->rx_head = q->rx_count = 0;
}

void flush_tx(PortHandle port) {
    Platform& p = current_platform();
    Port* q = p.port(port);
    if (!q) return;
    q->device->note("flush_tx", "");
    q->tx_queue.clear();
    q->device->flush_tx(p.now_ns());
}

int tx_empty(PortHandle port) {
    Platform& p = current_platform();
    Port* q = p.port(port);
    bool done = !q || (q->tx_queue.empty() && q->device->sent(p.now_ns()));
    // Serviced after the drain: what the line echoed meanwhile is taken in
    // now, while reception is still disabled.
    if (q) q->ready = true;
    p.service();
    return done;
}

int set_rts(PortHandle port, int on) {
    Port* q = current_platform().port(port);
    if (!q) return -1;
    q->device->note("set_rts", number(on ? 1 : 0));
    q->device->set_rts(on != 0);
    return 0;
}

int rx_enable(PortHandle port, int enable) {
    Port* q = current_platform().port(port);
    if (!q) return -1;
    q->device->note("rx_enable", number(enable ? 1 : 0));
    if (!enable) {
        q->echo.clear();
        q->echo_seen = q->echo_held = 0;
    }
    q->rx_enabled = enable != 0;
    return 0;
}

int tx_release(PortHandle port, int release) {
    Port* q = current_platform().port(port);
    if (!q) return -1;
    q->device->note("tx_release", number(release ? 1 : 0));
    q->tx_held = release == 0;
    if (!q->tx_held && !q->tx_queue.empty()) send_queued(*q);
    return 0;
}

int set_rx_callback(PortHandle port, RxCallback callback) {
    Port* q = current_platform().port(port);
    if (!q) return -1;
    q->device->note("set_rx_callback", callback ? "1" : "0");
    q->callback = callback;
    return 0;
}

}  // namespace korvan::platform
