// The bus trace: one time-stamped line per event on the equipment bus (every
// frame sent, every answer, time-outs, texts discarded as line errors, echoes
// discarded, port opens and closes, line settings), written at once, like a
// serial terminal's log file, but never waiting for its reader: a reader
// that falls behind loses lines (counted in the trace), a reader that leaves
// ends the trace. Without a trace open every call returns at its first test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/line_settings.h"

namespace korvan {

// Opens the trace, appending to `path` ("-" is standard error). False, with
// the reason in *error, when the file cannot be opened, is a symbolic link,
// or is a FIFO that no one reads.
bool open_bus_trace(std::string_view path, std::string* error);
void close_bus_trace();
bool bus_trace_open();
// Writes what waits for a slow reader. True when the trace has ended (its
// reader left, or a write failed) since last asked: S.bus_trace_end_error
// then holds why.
bool flush_bus_trace();
// Lines (or a count of lost ones) wait for a slow reader.
bool bus_trace_waiting();

// A frame the line took (the port tells: a line that is down takes none).
void trace_frame_sent(std::string_view frame);
void trace_answer(std::string_view text);
void trace_line_error(std::string_view text, std::string_view reason);
void trace_reply_timeout(std::string_view frame);

// Port events come from the platform layer through its port events.
void trace_port_opened(int index, int status);
void trace_port_closed(int index);
void trace_line_settings(int index, const platform::LineSettings& line);
void trace_echo_discarded(int index, std::string_view bytes);
void trace_line_lost(int index);
void trace_line_back(int index);

// Bytes as a trace shows them: printable characters as they are, CR, LF and
// backslash as \r, \n and \\, every other byte as \xNN.
std::string trace_text(std::string_view bytes);

}  // namespace korvan
