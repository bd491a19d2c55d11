// The virtual platform of the tests: a clock that only moves when the program
// waits (or the test advances it), a scripted keyboard, the memory display and
// in-process serial ports with a record of every call made on them. A
// ten-minute polling scenario runs in well under a second, the same way every
// time. Constructing one installs it; destroying it uninstalls it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics_page.h"
#include "platform/line_settings.h"

namespace korvan::platform {

struct SerialCall {
    std::string op;      // "open", "close", "set_line", "set_baud", "set_parity", "flush_rx",
                         // "flush_tx", "set_rts", "rx_enable", "tx_release", "write", "set_rx_callback"
    std::string detail;  // the arguments as text: "9600 24 7 2", "1", the bytes written
    int64_t t_ns = 0;    // virtual time of the call
};

class VirtualSerialPort {
public:
    std::vector<SerialCall> calls;  // every operation made on the port, in order
    std::string transmitted;        // every byte that left the port, in order
    bool is_open = false;
    bool rts = false;
    LineSettings line{};
    int open_status = 0;  // set negative before the program opens the port to make the open fail
    // The line is away (hung up, unplugged): nothing is sent or received
    // until it is cleared again, as when a real line is reopened.
    bool hung_up = false;

    // Bytes sent by the far end with its own line settings: the first starts
    // arriving at at_ns, each takes its line time. Bytes whose settings do not
    // match the port's line are received as garbage or not at all.
    void deliver(std::string_view bytes, int64_t at_ns, const LineSettings& sender);

    // A two-wire bus: every byte the port sends comes back to it.
    bool echo = false;
    // Every received byte (echo and far end alike) reaches the program this
    // long after it was on the line, as behind a USB adapter's latency timer.
    int64_t latency_ns = 0;
    // Noise on the line from from_ns to until_ns: random bytes from the
    // seed, bytes_per_s of them, handed over in packets of up to 64 bytes as
    // a USB adapter does. They mix with what the far end sends. The line
    // keeps no more than 4096 unread noise bytes (older ones are lost).
    void add_noise(int64_t from_ns, int64_t until_ns, int64_t bytes_per_s, uint64_t seed);

    // The far end: called once the last bit of each transmitted burst has left
    // (the bytes released between an rx_enable(0) and the transmitter running
    // empty), with the port's line settings and that time.
    std::function<void(std::string_view bytes, const LineSettings& line, int64_t end_ns)> on_transmit;

    void clear_record() {
        calls.clear();
        transmitted.clear();
    }

    struct Impl;
    std::shared_ptr<Impl> impl;  // the platform's side of the port
};

class VirtualPlatform {
public:
    VirtualPlatform();   // 10:00:00.00 on 1994-03-14, memory display, nothing typed
    ~VirtualPlatform();
    VirtualPlatform(const VirtualPlatform&) = delete;
    VirtualPlatform& operator=(const VirtualPlatform&) = delete;

    // ---- clock ----
    int64_t now_ns() const;
    void advance_ns(int64_t ns);  // moves time on, servicing timers, ports and keys as it goes
    void set_time_of_day(int hour, int minute, int second, int hundredths);
    void set_date(int year, int month, int day);

    // A wait that nothing would ever end (no countdown, key, byte or half
    // second due: nobody here presses a key) ends after this long.
    int64_t idle_wait_ns = 3600LL * 1000000000;
    uint64_t waits = 0;  // the blocking waits so far: the program's wake-ups

    // ---- keyboard ----
    void type(std::string_view chars);    // ordinary characters, typed now
    void press_extended(int scan_code);   // 0 + scan code
    // Keys typed later: when virtual time reaches at_ns.
    void type_at(int64_t at_ns, std::string_view chars);
    void press_extended_at(int64_t at_ns, int scan_code);
    bool keys_pending() const;

    // ---- display ----
    bool video_fails = false;  // set before start-up: no graphics mode can be set
    // Set before start-up: the display blinks the cursor itself, as a
    // terminal told to does, and the program need not wake for the blink.
    bool display_blinks_cursor = false;
    GraphicsPage& page();
    std::string screen_row(int row) const;   // absolute text row, 80 characters
    int colour_at(int row, int col) const;   // text colour of a cell
    char char_at(int row, int col) const;

    // ---- serial ports, index 0 is COM1 ----
    VirtualSerialPort& serial(int index = 0);

    // ---- host ----
    void request_exit();  // as if the window were closed or SIGTERM arrived

    // ---- files: the real disk (the test's scratch folder) ----
    // Writes fail as on a full disk once this many more bytes are written
    // (-1: never), on every thread: how a test fills a disk where it cannot
    // mount one.
    void set_file_write_budget(int64_t bytes);

    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace korvan::platform
