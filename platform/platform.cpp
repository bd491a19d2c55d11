// The free functions of the platform layer and the work common to the host
// and the virtual platform: countdown timers, the wait, keys and the page.
// The serial ports are in serial_port.cpp.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform_impl.h"

namespace korvan::platform {

namespace {

// Which platform the free functions act on. Only the choice is kept here, for
// the whole process; everything the platform holds is in the object itself,
// so a platform installed afresh starts clean.
Platform* g_platform = nullptr;

// 65536 / 1193182 s = 32768e9 / 596591 ns, split so that nothing overflows.
constexpr int64_t tick_num = 32768LL * ns_per_s;
constexpr int64_t tick_den = 596591;
constexpr int64_t tick_q = tick_num / tick_den;
constexpr int64_t tick_r = tick_num % tick_den;

}  // namespace

// The first whole nanosecond at or after the tick.
int64_t tick_time_ns(int64_t j) { return j * tick_q + (j * tick_r + tick_den - 1) / tick_den; }

int64_t ticks_in(int64_t span_ns) {
    if (span_ns <= 0) return 0;
    int64_t j = span_ns / tick_q;  // never below the answer, at most one above
    while (j > 0 && tick_time_ns(j) > span_ns) --j;
    return j;
}

// A program installs the host platform and a test its virtual one before it
// asks for anything: taking the host's unasked would let a test that forgot
// its own open the machine's real serial lines and terminal.
Platform& current_platform() {
    if (!g_platform) {
        std::fputs("korvan: no platform installed (install_host_platform() or a VirtualPlatform first)\n", stderr);
        std::abort();
    }
    return *g_platform;
}
void install_platform(Platform* p) { g_platform = p; }
Platform* installed_platform() { return g_platform; }

// ---- common work --------------------------------------------------------------

void Platform::push_key(int c) {
    keys.push_char(c);
    ++input_events_;
    waits_.key_taken();
}

void Platform::push_extended(int scan_code) {
    keys.push_extended(scan_code);
    ++input_events_;
    waits_.key_taken();
}

void Platform::service_timers(int64_t now) {
    // By handle: a callback may create or delete timers.
    std::vector<TimerHandle> handles;
    for (const Timer& t : timers)
        if (t.active) handles.push_back(t.handle);
    for (TimerHandle h : handles) {
        auto t = std::find_if(timers.begin(), timers.end(), [h](const Timer& x) { return x.handle == h; });
        if (t == timers.end()) continue;
        int64_t due = ticks_in(now - t->created_ns);
        while (t->ticks_done < due) {
            ++t->ticks_done;
            int32_t left = *t->counter - 1;
            *t->counter = left;
            if (left > 0) continue;
            t->active = false;
            if (t->callback) t->callback();
            break;
        }
    }
}

namespace {

// Whether the text cursor is shown, and its cell.
uint32_t cursor_state(const GraphicsPage& page, bool blink_steps_shown) {
    return uint32_t(page.cursor_shown(blink_steps_shown)) << 16 | uint32_t(page.cursor_row() & 0xFF) << 8 |
           uint32_t(page.cursor_col() & 0xFF);
}

}  // namespace

void Platform::count_half_seconds(int64_t now) {
    const int64_t by_clock = next_half_second_ns();
    if (!waits_.counting()) waits_.start_half_seconds(by_clock, local_time().hundredths >= 50);
    else waits_.count_half_seconds(now, by_clock);
}

// Once after every wait, where the backend's own wake-up may have been what
// ended it, and between waits only once the look is due again.
void Platform::pump_display(int64_t now) {
    if (!backend) return;
    if (backend->input_fd() >= 0 && !waits_.display_look_due(now)) return;
    bool quit = false;
    backend->pump(pumped_keys_, quit);
    waits_.display_looked(now, backend->look_again_ms());
    while (!pumped_keys_.empty()) {
        keys.push_char(pumped_keys_.pop());
        ++input_events_;
        waits_.key_taken();
    }
    if (quit) window_closed = true;
}

// The cursor blinks and moves without changing the page's generation.
bool Platform::page_changed() const {
    return page.generation() != presented_generation_ || cursor_state(page, shows_blink_steps()) != presented_cursor_;
}

// The page is shown when the program is about to wait, so that drawing never
// sits between an answer and the next command; a loop kept busy (a flooded
// line) still shows a page that has waited too long.
void Platform::present_display(int64_t now, bool about_to_wait) {
    if (!backend) return;
    const bool changed = page_changed();
    waits_.page_seen(now, changed);
    if (!waits_.present_due(now, changed, about_to_wait, present_spacing())) return;
    backend->present(page);
    presented_generation_ = page.generation();
    presented_cursor_ = cursor_state(page, shows_blink_steps());
    waits_.presented(now, backend->wake_after_ms());
}

int64_t Platform::present_due_ns(int64_t now, bool about_to_wait) const {
    if (!backend) return no_event;
    return waits_.present_due_ns(now, page_changed(), about_to_wait, present_spacing());
}

void Platform::service() {
    if (in_service_) return;
    in_service_ = true;
    int64_t now = now_ns();
    count_half_seconds(now);
    service_timers(now);
    service_ports(now);
    own_service();
    pump_display(now);
    present_display(now, false);
    in_service_ = false;
}

int64_t Platform::next_event_ns(bool about_to_wait, int64_t count) const {
    int64_t now = now_ns();
    const bool blink_steps = page.cursor_blinking() && shows_blink_steps();
    int64_t next = waits_.half_second_due_ns(now, count, blink_steps, next_half_second_ns());
    next = std::min(next, next_own_event_ns());
    next = std::min(next, waits_.display_again_ns());
    // A countdown matters only on its last tick: the ticks between are
    // counted when the program next looks.
    for (const Timer& t : timers) {
        if (!t.active) continue;
        const int32_t left = std::max<int32_t>(1, int32_t(*t.counter));
        next = std::min(next, t.created_ns + tick_time_ns(t.ticks_done + left));
    }
    for (const Port& p : ports) next = std::min(next, p.device->next_event_ns(now));
    return std::min(next, std::max(now, present_due_ns(now, about_to_wait)));
}

void Platform::wait_for_event_or_half_second(int64_t count) {
    service();
    if (count == next_half_second) count = waits_.half_seconds() + 1;
    // Keys or bytes that came since the last wait and are still unread: let
    // the caller look at them first (but never twice, or a loop that leaves
    // keys waiting while a poll is out would spin).
    bool unread = !keys.empty() || std::any_of(ports.begin(), ports.end(), [](const Port& p) { return p.rx_count > 0; });
    if (input_events_ == input_seen_ || !unread) {
        // Kept from wait to wait: the loop waits many times a second.
        std::vector<pollfd>& fds = wait_fds_;
        fds.clear();
        for (const Port& p : ports) {
            int fd = p.device->fd();
            if (fd >= 0) fds.push_back({fd, short(POLLIN | (p.device->wants_write() ? POLLOUT : 0)), 0});
        }
        if (backend && backend->input_fd() >= 0) fds.push_back({backend->input_fd(), POLLIN, 0});
        present_display(now_ns(), true);
        int64_t deadline = next_event_ns(true, count);
        const int64_t now = now_ns();
        for (WaitSource* s : wait_sources) deadline = std::min(deadline, s->prepare_wait(fds, now));
        block(fds, deadline);
        waits_.waited(now_ns());
        note_ready(fds);
        service();
    }
    input_seen_ = input_events_;
    serve_wait_sources();
}

void Platform::serve_wait_sources() {
    // By copy: serving may add or remove a source.
    const std::vector<WaitSource*> sources = wait_sources;
    for (WaitSource* s : sources)
        if (std::find(wait_sources.begin(), wait_sources.end(), s) != wait_sources.end()) s->serve();
}

// ---- display --------------------------------------------------------------------

void set_display_choice(DisplayChoice choice) { current_platform().display_choice = choice; }

bool set_video_mode(int mode) {
    Platform& p = current_platform();
    if (p.backend) p.backend->close();
    p.backend.reset();
    p.mode = -1;
    if (mode == mode_default) return true;
    if (mode != mode_vga16 && mode != mode_cga2) return false;
    p.backend = p.choose_backend(mode);
    if (!p.backend) return false;
    p.mode = mode;
    p.page.set_mode(mode);
    p.service();
    return true;
}

VideoConfig get_video_config() {
    const Platform& p = current_platform();
    VideoConfig c;
    c.mode = int16_t(p.mode);
    if (!p.backend) return c;
    c.num_x_pixels = int16_t(p.page.width());
    c.num_y_pixels = int16_t(p.page.height());
    c.num_text_cols = int16_t(GraphicsPage::cols);
    c.num_text_rows = int16_t(p.page.rows());
    c.num_colours = int16_t(p.page.colours());
    c.adapter = int16_t(p.backend->adapter());
    c.monitor = int16_t(p.backend->monitor());
    return c;
}

void set_clip_region(int x1, int y1, int x2, int y2) { current_platform().page.set_clip_region(x1, y1, x2, y2); }
void clear_screen() { current_platform().page.clear_screen(); }
void set_text_position(int row, int col) { current_platform().page.set_text_position(row, col); }
TextPosition get_text_position() { return current_platform().page.text_position(); }
void set_text_window(int row1, int col1, int row2, int col2) {
    current_platform().page.set_text_window(row1, col1, row2, col2);
}
TextWindow get_text_window() { return current_platform().page.text_window(); }
void scroll_text_window(int lines) { current_platform().page.scroll_text_window(lines); }
void set_text_colour(int colour) { current_platform().page.set_text_colour(colour); }
int get_text_colour() { return current_platform().page.text_colour(); }
void out_text(std::string_view text) { current_platform().page.out_text(text); }
void set_colour(int colour) { current_platform().page.set_colour(colour); }
int get_colour() { return current_platform().page.colour(); }
void move_to(int x, int y) { current_platform().page.move_to(x, y); }
void line_to(int x, int y) { current_platform().page.line_to(x, y); }
void rectangle(bool filled, int x1, int y1, int x2, int y2) {
    current_platform().page.rectangle(filled, x1, y1, x2, y2);
}
void arc(int cx, int cy, int rx, int ry, int start_deg, int end_deg) {
    current_platform().page.arc(cx, cy, rx, ry, start_deg, end_deg);
}
void flood_fill(int x, int y, int boundary_colour) { current_platform().page.flood_fill(x, y, boundary_colour); }
void display_cursor(bool on) { current_platform().page.set_cursor_visible(on); }
void blink_cursor(bool on) { current_platform().page.blink_cursor(on); }

// ---- keyboard -------------------------------------------------------------------

bool key_waiting() {
    Platform& p = current_platform();
    p.service();
    return !p.keys.empty();
}

int read_key() {
    Platform& p = current_platform();
    p.service();
    while (p.keys.empty()) {
        if (host_exit_requested()) return '\r';
        p.wait_for_event();
    }
    return p.keys.pop();
}

void read_console_line(char* buffer, int capacity) {
    if (!buffer || capacity <= 0) return;
    Platform& p = current_platform();
    // Where each stored character was echoed: a line that wrapped at the
    // window's edge is rubbed out across the wrap.
    std::vector<TextPosition> echoed;
    for (;;) {
        int c = read_key();
        if (c == 0) {
            read_key();  // extended keys have no place in a line
            continue;
        }
        if (c == '\r' || c == '\n') break;
        if (c == 0x08) {
            if (echoed.empty()) continue;
            TextPosition at = echoed.back();
            echoed.pop_back();
            p.page.set_text_position(at.row, at.col);
            p.page.out_text(" ");
            p.page.set_text_position(at.row, at.col);
            continue;
        }
        if (c < 0x20 || int(echoed.size()) >= capacity - 1) continue;
        buffer[echoed.size()] = char(c);
        p.page.out_text(std::string_view(&buffer[echoed.size()], 1));
        TextPosition after = p.page.text_position();  // just behind the character
        echoed.push_back({after.row, int16_t(after.col - 1)});
    }
    buffer[echoed.size()] = '\0';
}

// ---- clock ----------------------------------------------------------------------

TimeOfDay time_of_day() {
    Platform& p = current_platform();
    p.service();
    return p.local_time();
}

CalendarDate calendar_date() { return current_platform().local_date(); }

int64_t half_seconds() {
    Platform& p = current_platform();
    p.service();
    return p.half_seconds();
}

// ---- countdown timers -----------------------------------------------------------

TimerHandle timer_create(volatile int32_t* counter, void (*callback)()) {
    if (!counter) return 0;
    Platform& p = current_platform();
    Timer t;
    t.handle = ++p.last_timer;
    t.counter = counter;
    t.callback = callback;
    t.created_ns = p.now_ns();
    p.timers.push_back(t);
    return t.handle;
}

void timer_delete(TimerHandle timer) {
    auto& timers = current_platform().timers;
    std::erase_if(timers, [timer](const Timer& t) { return t.handle == timer; });
}

void restore_vectors() { current_platform().timers.clear(); }

void wait_ticks(int ticks) {
    if (ticks <= 0) return;
    Platform& p = current_platform();
    volatile int32_t left = ticks;
    TimerHandle t = timer_create(&left, nullptr);
    while (left > 0) p.wait_for_event();
    timer_delete(t);
}

// ---- event loop -----------------------------------------------------------------

void add_wait_source(WaitSource* source) { current_platform().wait_sources.push_back(source); }

void remove_wait_source(WaitSource* source) { std::erase(current_platform().wait_sources, source); }

void service() { current_platform().service(); }
void wait_for_event() { current_platform().wait_for_event(); }
void wait_for_event_or_half_second(int64_t count) { current_platform().wait_for_event_or_half_second(count); }

bool host_exit_requested() {
    const Platform& p = current_platform();
    return p.window_closed || p.exit_signalled();
}

}  // namespace korvan::platform
