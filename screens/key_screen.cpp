// The ten key macros of terminal mode, their file "korvan.key" and the key
// definition / macros screen.
#include <cerrno>
#include <cstdio>
#include <string>

#include "base/file_io.h"
#include "screens/screens.h"

namespace korvan {

namespace {

constexpr const char* key_file = "korvan.key";
constexpr int key_read_piece = 49;  // characters per line read

void select_key_window() { platform::set_text_window(4, 2, 23, 79); }

// The text after the first double quote up to the next one. An unclosed
// quote gives the rest of the line with its line feed, as the file was
// always read; a CR LF line end counts as that one line feed.
std::string quoted_definition(std::string_view line) {
    const std::size_t open = line.find('"');
    if (open == std::string_view::npos) return {};
    std::string_view rest = line.substr(open + 1);
    const std::size_t close = rest.find('"');
    if (close != std::string_view::npos) return std::string(rest.substr(0, close));
    if (!rest.ends_with("\r\n")) return std::string(rest);
    rest.remove_suffix(2);
    return std::string(rest) + '\n';
}

void set_default_key_macros() {
    for (auto& macro : S.key_macros) macro = "none";
}

void create_default_key_file() {
    std::string bytes;
    for (int k = 0; k < 10; ++k) bytes += "<Alt>" + std::to_string(k) + " -\tnone\r\n";
    set_default_key_macros();
    // Without the file the definitions are "none" all the same; a later
    // save reports a folder that cannot be written.
    replace_file(key_file, bytes);
}

}  // namespace

void load_key_macros() {
    int error = 0;
    std::FILE* file = open_for_reading(key_file, error);
    if (!file) {
        // Only a file that does not exist is made anew; one that cannot be
        // read (or is no file) stays as it is, and the definitions are
        // "none" meanwhile.
        if (error == ENOENT) {
            create_default_key_file();
        } else {
            S.key_file_read_error = error;
            set_default_key_macros();
        }
        return;
    }
    char piece[key_read_piece + 1];
    std::size_t k = 0;
    // Further lines have no key to go to.
    while (k < S.key_macros.size() && std::fgets(piece, sizeof piece, file)) {
        S.key_macros[k++] = quoted_definition(piece);
    }
    if (std::ferror(file)) {
        S.key_file_read_error = errno ? errno : EIO;
        set_default_key_macros();
    }
    std::fclose(file);
}

// Saving is the operator's choice and replaces the file even when it could
// not be read at start (the screen said so). A save that fails leaves the
// old file, says why, and the program goes on.
void save_key_macros() {
    std::string bytes;
    for (std::size_t k = 0; k < S.key_macros.size(); ++k)
        bytes += "<Alt>" + std::to_string(k) + " -\t\"" + S.key_macros[k].str() + "\"\r\n";
    int error = 0;
    const bool saved = replace_file_checked(key_file, bytes, &error) == ReplaceResult::ok;
    S.key_file_save_error = saved ? 0 : error;
    if (saved) {
        S.key_file_read_error = 0;
        S.folder_write_error = 0;
        write_text_at(changes_saved_row, changes_saved_column, changes_saved_text);
    }
    show_file_notice();
}

void clear_all_key_macros() {
    for (auto& macro : S.key_macros) macro = "none";
    save_key_macros();
    platform::clear_screen();
    draw_key_screen();
}

void draw_key_screen() {
    const int w = S.screen_width_px;
    const int h = S.screen_height_px;
    platform::set_colour(S.border_colour);
    platform::set_text_colour(S.normal_text_colour);
    rectangle_in(S.border_colour, true, 0, 33, w - 1, h - 88);
    rectangle_in(S.background_colour, true, 8, 41, w - 9, h - 96);
    rectangle_in(S.background_colour, false, 4, 37, w - 5, h - 92);
    rectangle_in(S.border_colour, true, 280, 41, 284, 5 * h / 8 + 30);
    rectangle_in(S.border_colour, true, 8, 5 * h / 8 + 30, w - 9, 5 * h / 8 + 34);

    select_full_window();
    draw_title(screen_key_definitions);

    select_key_window();
    write_text_at(3, 40, "Available Keys     Definition");
    for (int k = 0; k < 10; ++k) write_text_at(first_macro_row + k, 43, "<Alt>" + std::to_string(k) + "   --");
    write_text_at(23, 3, "<Alt>S - Save Key Definition,  <Alt>C - Clear All,  <Alt>X - Exit Screen");
    write_text_at(2, 8, "User Instructions");
    write_lines(4, 4,
                {"Use the Up/Down Arrows to", "select the desired key.", "Type in the desired string",
                 "exactly as you want it to", "be transmitted and then press", "Enter to include a carriage",
                 "return. Save string with", "<ALT>S.", std::string(28, ' '),
                 "NOTE: You must SAVE in order", "for changes to be stored for", "use during future sessions!"});
    for (int k = 0; k < 10; ++k) write_text_at(first_macro_row + k, macro_start_column, S.key_macros[k].view());
    draw_file_notice();

    platform::set_text_position(first_macro_row, macro_start_column);
    S.macro_row = first_macro_row;
    S.macro_column = macro_start_column;
    S.edit_position = 1;
    S.terminal_line = S.key_macros[0].view();
    S.line_position = 0;
    S.current_screen = screen_key_definitions;
}

}  // namespace korvan
