// The settings file korvan.ini, the set-up dialogue that writes it, and the
// comm/util address, baud-rate and parity texts taken from the settings.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "base/base.h"
#include "base/file_io.h"
#include "base/line_rates.h"
#include "base/state.h"
#include "platform/platform.h"

namespace korvan {

namespace {

constexpr const char* ini_file = "korvan.ini";
constexpr int ini_piece = 100;  // a line is read in pieces of at most 99 characters

bool has(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }
bool has_either(std::string_view s, char a, char b) { return s.find(a) != s.npos || s.find(b) != s.npos; }

// The decimal number that begins two characters after the first "=";
// false when the line has no "=".
bool value_after_equals(std::string_view line, long& value) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string rest(line.substr(std::min(eq + 2, line.size())));
    value = std::strtol(rest.c_str(), nullptr, 10);
    return true;
}

// Decodes line `index` (0 to 5) of the file by its position.
void decode_line(int index, std::string_view line) {
    long v = 0;
    switch (index) {
    case 0: S.redundant_flag = has(line, " = 1") ? 1 : 0; break;
    case 1:
        if (value_after_equals(line, v)) S.user_addr = static_cast<int16_t>(v);
        break;
    case 2:
        S.com_port = has(line, " = 1") ? 1 : has(line, " = 2") ? 2 : has(line, " = 3") ? 3 : 0;
        break;
    case 3:
        if (value_after_equals(line, v)) S.user_br = static_cast<int8_t>(v);
        if (const LineRate* rate = line_rate(S.user_br)) S.baud_string = rate->text;
        break;
    case 4:
        if (has(line, " = 0"))
            S.user_ps = 0;
        else if (has(line, " = 1"))
            S.user_ps = 1;
        else if (has(line, " = 2"))
            S.user_ps = 2;
        break;
    default: S.display_type = has(line, " = 1") ? 1 : 0; break;
    }
}

// One answer of the dialogue, read into command_buffer (bounded to it).
std::string_view ask(int row, std::string_view question) {
    platform::set_text_position(row, 1);
    platform::out_text(question);
    platform::read_console_line(S.command_buffer.data(), static_cast<int>(sizeof S.command_buffer.s));
    return S.command_buffer.view();
}

void set_field_text(DisplayField& f, std::string_view text) {
    f.set(text);
    f.drawn = 0;
}

}  // namespace

void read_configuration() {
    int error = 0;
    std::FILE* in = open_for_reading(ini_file, error);
    if (!in && error == ENOENT) {
        platform::set_text_position(6, 1);
        platform::out_text("ERROR --  file: korvan.ini, not found!");
        S.ini_loaded = 0;
        return;
    }
    S.ini_loaded = in != nullptr;
    if (in) {
        // A file with fewer lines leaves the remaining settings as they were.
        for (int index = 0; index < 6 && std::fgets(S.command_buffer.data(), ini_piece, in); ++index)
            decode_line(index, S.command_buffer.view());
        if (std::ferror(in)) error = errno ? errno : EIO;
        std::fclose(in);
    }
    if (!error) return;
    // Not a missing file: the dialogue gives this run its settings, and the
    // file is left as it is.
    S.ini_loaded = 0;
    S.ini_file_read_error = error;
    platform::set_text_position(6, 1);
    platform::out_text("ERROR --  file: korvan.ini, cannot be read: " + file_error_text(error));
}

void run_setup_dialogue() {
    std::string_view a = ask(7, "Monitor a (1) Redundant System or (2) Single MVX-740:? ");
    S.redundant_flag = (a.empty() || a[0] == '1') ? 1 : 0;

    a = ask(8, S.redundant_flag ? "Enter RSU-743 address (1 to 255):? " : "Enter MVX-740 address (1 to 255):? ");
    S.user_addr = a.empty() ? 1 : static_cast<int16_t>(std::strtol(S.command_buffer.c_str(), nullptr, 10));

    a = ask(9, "Enter Communication Port to be used (COM1,COM2,COM3,COM4):? ");
    S.com_port = has(a, "2") ? 1 : has(a, "3") ? 2 : has(a, "4") ? 3 : 0;

    a = ask(10, "Enter communication port Baud Rate (19200,9600,4800,2400,1200,600,300):? ");
    // Only an exact answer names a rate; any other is 9600 baud (code 0).
    const LineRate* chosen = line_rate(0);
    for (const LineRate& rate : line_rates)
        if (a == rate.text) chosen = &rate;
    S.user_br = chosen->code;
    S.baud_string = chosen->text;

    a = ask(11, "Enter communication port parity (EVEN,ODD,NONE):? ");
    // An answer that names none of the three is even parity.
    S.user_ps = even_parity;
    for (const LineParity& parity : line_parities) {
        if (has_either(a, parity.word_letter, char(std::tolower(parity.word_letter)))) {
            S.user_ps = parity.code;
            break;
        }
    }

    platform::set_text_position(12, 1);
    platform::out_text("If your computer is equiped with a Liquid Crystal");
    a = ask(13, "              Display (LCD) Enter 2, else Return:? ");
    S.display_type = (!a.empty() && a[0] == '2') ? 1 : 0;

    const int com = (S.com_port >= 0 && S.com_port <= 3) ? S.com_port + 1 : 1;
    platform::set_text_position(14, 1);
    platform::out_text("Ensure System is ON and connected to COM" + std::to_string(com) + ". Hit <ENTER> to continue");
    discard_keystroke();

    write_configuration();
}

void write_configuration() {
    if (S.ini_file_read_error) return;  // never over a file that could not be read
    char bytes[256];
    std::snprintf(bytes, sizeof bytes,
                  "redundant_flag = %i\r\nuser_addr = %i\r\ncom_port = %i\r\nuser_br = %i\r\n"
                  "user_ps = %i\r\ndisplay_type = %i\r\n",
                  S.redundant_flag, S.user_addr, S.com_port, S.user_br, S.user_ps, S.display_type);
    switch (replace_file_checked(ini_file, bytes)) {
    case ReplaceResult::ok: return;
    case ReplaceResult::cannot_open: fatal_error("Cannot open KORVAN.INI for write");
    case ReplaceResult::cannot_finish: fatal_error("Cannot close KORVAN.INI");
    }
}

void fill_comm_util_fields() {
    auto fill_line_texts = [](int column) {
        set_field_text(S.commutil_fields[column][1], S.baud_string.view());
        if (const char* p = parity_field_text(S.user_ps)) set_field_text(S.commutil_fields[column][2], p);
    };
    const uint8_t addr = static_cast<uint8_t>(S.user_addr);
    if (!S.redundant_flag) {
        set_field_text(S.commutil_fields[device_unit_a][0], byte_decimal_text(addr).view());
        fill_line_texts(device_unit_a);
        return;
    }
    set_field_text(S.commutil_fields[device_rsu][0], byte_decimal_text(addr).view());
    // The terminals answer at the two addresses after the RSU's.
    if (addr <= 253) {
        set_field_text(S.commutil_fields[device_unit_a][0], byte_decimal_text(uint8_t(addr + 1)).view());
        set_field_text(S.commutil_fields[device_unit_b][0], byte_decimal_text(uint8_t(addr + 2)).view());
    }
    for (int c = 0; c < 3; ++c) fill_line_texts(c);
}

}  // namespace korvan
