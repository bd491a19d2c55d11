// Serial link and command protocol: the addressed command frame, transmission
// with line turn-around, reply collection and time-out, and the catalogue of
// poll commands.
#pragma once

#include <cstdint>
#include <string_view>

#include "link/poll_codes.h"

namespace korvan {

// ---- framing, transmission, reply collection ----
void build_command_header(int device);   // "<", the device's address text, "/"
void transmit_command();                 // sends command_buffer, starts the reply time-out
// The line turn-around alone: reception off and emptied, transmitter held and
// emptied, bytes queued, RTS up, released, wait until the last bit has left,
// reply timer on reply_countdown, RTS down, reception on. Used by
// transmit_command, terminal lines and the search probes.
void send_with_turnaround(std::string_view bytes, bool start_timer);
// Moves the received characters into reply_buffer. A text ended by "]"
// completes the reply only when it can answer the frame last sent while its
// reply timer runs; any other text is a line error (counted in line_errors,
// traced, dropped) and the wait goes on.
void collect_reply_characters();
// The reply as received: reply_buffer up to its terminator. The parsers read
// it directly, so a reply of any length the buffer holds is read whole.
std::string_view received_reply();
void empty_reply_buffer();               // reply_buffer empty, write pointer at its start
int receive_callback(int port, int byte);
void reply_timer_callback();
// A countdown that ran out is a time-out only where it is handled as one (an
// answer completed in the same pass is taken instead): counted in
// reply_timeouts and traced there, never by the timer itself.
void note_reply_timeout();
int reply_timeout_ticks(bool long_timeout, int user_br);
void delete_reply_timer();               // deletes reply_timer if one is running

// ---- line parameters ----
// Rate from baud_string and parity from user_ps set on the port, and the
// receive callback installed.
void apply_line_parameters();
// Sets user_ps and switches the line to it: line parameters from baud_string,
// receive callback installed again, parity bits set once more.
void switch_line_parity(uint8_t parity_code);
// Esc or a refusal: user_ps and the program's line go back to the parity
// they had before the Parity field was stepped.
void restore_stepped_parity();

// ---- catalogue ----
// Its codes and rows are in link/poll_codes.h.
const CatalogueEntry* catalogue_entry(int code);  // null for unused codes
// Frames and transmits entry `code`; the caller has set pending_command.
void send_catalogue_entry(int code);

}  // namespace korvan
