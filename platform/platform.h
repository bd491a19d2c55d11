// The platform layer: what the program asks of the PC it was written for -
// a graphics page with a text layer, the keyboard, the clock and its
// 18.2 Hz tick with countdown timers, one buffered serial port, and its
// files - provided here over Linux. The program calls only these free
// functions; they act on the installed Platform (the host's, or the virtual
// one of the tests).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/line_settings.h"

namespace korvan::platform {

// ---- display: one graphics page with a text layer -------------------------

constexpr int mode_vga16 = 18;    // 640 x 480, 16 colours, 8 x 16 cells, 30 text rows
constexpr int mode_cga2 = 6;      // 640 x 200, 2 colours, 8 x 8 cells, 25 text rows
constexpr int mode_default = -1;  // give the screen back to the console

struct VideoConfig {
    int16_t num_x_pixels = 0;
    int16_t num_y_pixels = 0;
    int16_t num_text_cols = 0;
    int16_t num_text_rows = 0;
    int16_t num_colours = 0;
    int16_t mode = 0;       // the mode now set (-1 none)
    int16_t adapter = 0;    // which backend shows the page: 0 none, 1 window, 2 terminal, 3 memory
    int16_t monitor = 0;    // 0 none, 1 colour, 2 monochrome
};

struct TextPosition {
    int16_t row = 1;  // relative to the text window, 1-based
    int16_t col = 1;
};

// Which backend "set video mode" may take: a window where a graphical
// display is reachable and the terminal otherwise (automatic), only a window,
// or only the terminal. Holds for every later set_video_mode.
enum class DisplayChoice { automatic, window, terminal };
void set_display_choice(DisplayChoice choice);
// Why the last "set video mode" found no display that can show it.
std::string no_display_reason();

struct TextWindow {  // absolute rows and columns, 1-based, corners inclusive
    int16_t row1 = 1;
    int16_t col1 = 1;
    int16_t row2 = 1;
    int16_t col2 = 80;
};

// Sets a graphics mode (or mode_default); false when no backend can show it.
bool set_video_mode(int mode);
VideoConfig get_video_config();
void set_clip_region(int x1, int y1, int x2, int y2);
// Clears the whole page to colour 0 (pixels and text grid); the text window
// stays, the text position goes to its top left.
void clear_screen();
void set_text_position(int row, int col);
TextPosition get_text_position();
// Absolute text rows and columns of the screen, 1-based, corners inclusive.
void set_text_window(int row1, int col1, int row2, int col2);
TextWindow get_text_window();
// Moves the window's contents (pixels and grid) up by `lines` (down when
// negative); the lines left behind are cleared to colour 0.
void scroll_text_window(int lines);
void set_text_colour(int colour);
int get_text_colour();
// Writes at the text position in the text colour and advances it. Text wraps
// at the window's right edge; "\n" goes to column 1 of the next row and "\r"
// to column 1 of the same row; at the window's bottom the window scrolls up.
void out_text(std::string_view text);
void set_colour(int colour);  // graphics colour
int get_colour();
void move_to(int x, int y);
void line_to(int x, int y);  // from the current position, which moves to (x, y)
// Rectangle with corners inclusive; border only or filled.
void rectangle(bool filled, int x1, int y1, int x2, int y2);
// Elliptical arc around (cx, cy) with radii rx, ry, counter-clockwise from
// start_deg to end_deg (0 = east, 90 = north).
void arc(int cx, int cy, int rx, int ry, int start_deg, int end_deg);
// Fills from (x, y) outwards in the graphics colour up to pixels of boundary_colour.
void flood_fill(int x, int y, int boundary_colour);
void display_cursor(bool on);  // the text cursor at the text position, on or off
// One step of the cursor's blink, on or off. A display that blinks the
// cursor by itself shows it on throughout, and the program need not wake
// for the steps.
void blink_cursor(bool on);

// ---- keyboard ---------------------------------------------------------------

// Extended keys arrive as 0 followed by these BIOS scan codes.
namespace scan {
// Alt with a letter, A to Z: the scan code of the letter's key (its place on
// the PC keyboard). Both keyboards, the window's and the terminal's, read it.
constexpr uint8_t alt_letters[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};
constexpr int alt_letter(char capital) { return alt_letters[capital - 'A']; }
constexpr int alt_p = alt_letter('P'), alt_s = alt_letter('S'), alt_k = alt_letter('K'), alt_x = alt_letter('X'),
              alt_c = alt_letter('C'), alt_b = alt_letter('B');
constexpr int f1 = 0x3B, f2 = 0x3C, f3 = 0x3D, f4 = 0x3E, f5 = 0x3F, f6 = 0x40, f7 = 0x41, f8 = 0x42,
              f9 = 0x43, f10 = 0x44;
constexpr int home = 0x47, up = 0x48, pgup = 0x49, left = 0x4B, right = 0x4D, end = 0x4F, down = 0x50,
              pgdn = 0x51, ins = 0x52, del = 0x53;
constexpr int alt_1 = 0x78, alt_9 = 0x80, alt_0 = 0x81;
// Alt with a digit, 0 to 9 (the top row's keys: 1 first, 0 last).
constexpr int alt_digit(char digit) { return digit == '0' ? alt_0 : alt_1 + (digit - '1'); }
}  // namespace scan

bool key_waiting();
// One character without echo, waiting for it; an extended key gives 0 and
// then its scan code on the next call. Once the host asked to quit, an empty
// keyboard gives Enter, so no prompt holds the program.
int read_key();
// One console line, echoed at the text position, Backspace edits, Enter ends
// it (not stored). Stores at most capacity - 1 characters and a terminator.
void read_console_line(char* buffer, int capacity);

// ---- clock ------------------------------------------------------------------

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};
struct CalendarDate {
    int year = 0, month = 0, day = 0;  // year in full, e.g. 1994
};
TimeOfDay time_of_day();
CalendarDate calendar_date();
// The half-second boundaries of the time of day passed since the platform
// first looked, however long the program slept: odd in the second half of
// a second. Counted on the steady clock, so that setting the clock moves the
// boundaries but adds none.
int64_t half_seconds();

// ---- countdown timers, counted in clock ticks of 1193182 / 65536 per second --

using TimerHandle = int;  // 0 is none
// At every tick the counter is decreased by 1; on reaching 0 the timer stops
// and the callback (if any) is called.
TimerHandle timer_create(volatile int32_t* counter, void (*callback)());
void timer_delete(TimerHandle timer);
void restore_vectors();   // removes every timer still installed
void wait_ticks(int ticks);  // returns after that many ticks, blocking meanwhile

// ---- serial port --------------------------------------------------------------

using PortHandle = int;  // 0 is none
constexpr int rx_buffer_empty = 0xFE0E;
constexpr int parity_none = 0, parity_odd = 8, parity_even = 24;
// Negative statuses of port_open.
constexpr int port_bad_index = -1, port_missing = -2, port_busy = -3, port_failed = -4;
using RxCallback = int (*)(PortHandle port, int byte);  // returns 0 to keep the byte

// Port index 0 is COM1. Options 0 raise DTR and RTS. Returns 0 and a negative
// *status when the port cannot be had.
PortHandle port_open(int index, uint32_t rx_size, uint32_t tx_size, int reserved, int options, int* status);
// Why the last port_open failed: the path it tried ("" when it tried none)
// and the system's error number (0 when none).
struct PortOpenFailure {
    std::string path;
    int error = 0;
    // Who has a busy port, when known: "held by minicom (PID 1234)".
    std::string holder;
};
PortOpenFailure last_port_open_failure();
void port_close(PortHandle port, int options);
// Parity bits 0 none, 8 odd, 24 even; data bits 7 or 8; stop bits 1 or 2.
// A baud rate the port does not know leaves the speed as it was.
int set_line(PortHandle port, uint32_t baud, int parity_bits, int data_bits, int stop_bits);
int set_baud(PortHandle port, uint32_t baud);  // 0 on success
int set_parity(PortHandle port, int parity_bits);
int read_char(PortHandle port);  // 0..255, or rx_buffer_empty
int write_buffer(PortHandle port, const char* bytes, uint32_t count, int reserved);
void flush_rx(PortHandle port);
void flush_tx(PortHandle port);
int tx_empty(PortHandle port);  // non-zero once the last bit has left
int set_rts(PortHandle port, int on);
int rx_enable(PortHandle port, int enable);  // while disabled, received bytes are dropped
int tx_release(PortHandle port, int release);  // while held, queued bytes wait
int set_rx_callback(PortHandle port, RxCallback callback);

// Who is told what happens on the installed platform's ports (a bus trace);
// none on a platform just made. The table must outlive its use; null
// removes it.
struct PortEvents {
    void (*opened)(int index, int status);
    void (*closed)(int index);
    void (*line_set)(int index, const LineSettings& line);
    // The line gave back the bytes just sent (a two-wire bus) after
    // reception was enabled again; they were dropped.
    void (*echo_discarded)(int index, std::string_view bytes);
    // The line took these bytes to send: never told of bytes a line that
    // is down swallowed.
    void (*sent)(int index, std::string_view bytes);
    // The line went away (hung up, unplugged), and came back reopened.
    void (*line_lost)(int index);
    void (*line_back)(int index);
};
void set_port_events(const PortEvents* events);

// ---- files --------------------------------------------------------------------

class FileAccess;  // platform/file_access.h
// The installed platform's files: the disk itself on the host, the disk
// with injected faults on the virtual platform. Work that runs beside the
// main loop keeps a copy taken on the main loop's thread.
const std::shared_ptr<FileAccess>& file_access();

// ---- event loop ---------------------------------------------------------------

// Does what the PC's interrupts did: counts elapsed ticks down on the active
// timers (calling their callbacks), moves received bytes into the receive
// buffer (calling the receive callback for each), takes keyboard input and
// shows the page if it changed. key_waiting(), time_of_day() and tx_empty()
// call it themselves, so a loop that samples them sees the world move.
void service();
// Blocks until something may have changed: a byte received, a key, the next
// tick of an active timer, the next half-second boundary of the time of day,
// or the host asking to quit. Every busy wait of the program waits with it.
void wait_for_event();
// The same, except that of the half-second boundaries only the one that
// brings half_seconds() to `count` ends the wait (at once when it has been
// reached; none for no_half_second). A display that shows the steps of the
// cursor's blink still wakes it at each.
constexpr int64_t no_half_second = INT64_MAX;
void wait_for_event_or_half_second(int64_t count);
// The window was closed or its display lost, or SIGTERM, SIGHUP, SIGINT or
// SIGQUIT arrived.
bool host_exit_requested();

// Installs the host platform (window, terminal, real serial ports, real clock).
// A program installs it before it calls anything else here: with no platform
// installed, the functions above end the program with a message.
void install_host_platform();
// Makes sure descriptors 0, 1 and 2 are open (on /dev/null when the program
// was started without them), so that no port, pipe or pseudo-terminal it
// opens later takes the place of standard input or output.
void open_standard_streams();

}  // namespace korvan::platform
