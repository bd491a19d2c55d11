// The bytes the terminal painter sends, through ncurses on a file, as a
// terminal of a given type in a given locale receives them.
#include "platform/terminal_painter.h"

#include <curses.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvan::platform {
namespace {

class PainterOutput {
public:
    PainterOutput(const char* term, const char* locale) : saved_locale_(std::setlocale(LC_CTYPE, nullptr)) {
        ::setenv("LC_ALL", locale, 1);
        ::setenv("LINES", "30", 1);
        ::setenv("COLUMNS", "80", 1);
        out_ = std::tmpfile();
        in_ = std::fopen("/dev/null", "r");
        screen_ = newterm(term, out_, in_);
        if (screen_) painter_.start();
    }
    ~PainterOutput() {
        if (screen_) {
            endwin();
            delscreen(screen_);
        }
        std::fclose(out_);
        std::fclose(in_);
        for (const char* v : {"LC_ALL", "LINES", "COLUMNS"}) ::unsetenv(v);
        std::setlocale(LC_CTYPE, saved_locale_.c_str());
    }
    PainterOutput(const PainterOutput&) = delete;
    PainterOutput& operator=(const PainterOutput&) = delete;

    bool ready() const { return screen_ != nullptr; }

    // What one paint and refresh sent.
    std::string paint(const GraphicsPage& page) {
        int fd = fileno(out_);
        off_t from = ::lseek(fd, 0, SEEK_END);
        painter_.paint(page);
        refresh();
        off_t to = ::lseek(fd, 0, SEEK_END);
        std::string bytes(size_t(to - from), '\0');
        if (::pread(fd, bytes.data(), bytes.size(), from) != ssize_t(bytes.size())) bytes.clear();
        return bytes;
    }

private:
    std::string saved_locale_;
    std::FILE* out_ = nullptr;
    std::FILE* in_ = nullptr;
    SCREEN* screen_ = nullptr;
    TerminalPainter painter_;
};

size_t high_bytes(const std::string& s) {
    return size_t(std::count_if(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
}

// A box and a line of text: outside UTF-8 the corners and lines come from
// the terminal's own line-drawing set and nothing above ASCII is sent.
TEST(TerminalPainter, LinesFollowTheLocale) {
    struct {
        const char* term;
        const char* locale;
        const char* select;  // what turns the line-drawing set on
        const char* corner;  // the top left corner and the line after it
    } cases[] = {
        {"xterm-256color", "C", "\x1b(0", "lq"},
        {"vt100", "C", "\x0e", "lq"},
        {"xterm-256color", "C.UTF-8", nullptr, "┌─"},
    };
    for (const auto& c : cases) {
        PainterOutput out(c.term, c.locale);
        ASSERT_TRUE(out.ready()) << c.term;
        GraphicsPage page;
        page.set_mode(mode_vga16);
        page.set_colour(9);
        page.rectangle(false, 84, 40, 243, 103);
        page.set_text_colour(15);
        page.set_text_position(5, 13);
        page.out_text("ULS = A");
        std::string bytes = out.paint(page);
        std::string shown = c.term + std::string(" ") + c.locale + " " + testing::PrintToString(bytes);
        EXPECT_NE(bytes.find(c.corner), std::string::npos) << shown;
        EXPECT_NE(bytes.find("ULS = A"), std::string::npos) << shown;
        if (c.select) {
            EXPECT_NE(bytes.find(c.select), std::string::npos) << shown;
            EXPECT_EQ(high_bytes(bytes), 0u) << shown;
        } else {
            EXPECT_EQ(bytes.find("\x1b(0"), std::string::npos) << shown;
        }
    }
}

// On a terminal without colours an alert is sent in reverse video, the
// normal text beside it is not.
TEST(TerminalPainter, AlertsInReverseWithoutColours) {
    PainterOutput out("xterm-mono", "C.UTF-8");
    ASSERT_TRUE(out.ready());
    GraphicsPage page;
    page.set_mode(mode_cga2);
    page.set_text_position(8, 3);
    page.set_text_colour(15);
    page.out_text("XVA = ");
    page.set_text_colour(12);
    page.out_text("FLT");
    page.set_text_colour(15);
    page.out_text("  XVB = OK ");
    std::string bytes = out.paint(page);
    // the attributes in force for a text: the last escape sequence before it
    auto attributes_before = [&](const std::string& text) {
        size_t at = bytes.find(text);
        if (at == std::string::npos) return std::string("missing");
        size_t esc = bytes.rfind('\x1b', at);
        return esc == std::string::npos ? std::string() : bytes.substr(esc, bytes.find('m', esc) - esc + 1);
    };
    std::string flt = attributes_before("FLT"), ok = attributes_before("  XVB = OK");
    EXPECT_TRUE(flt.size() >= 2 && flt.substr(flt.size() - 2) == "7m") << flt;
    EXPECT_TRUE(ok.find("7m") == std::string::npos) << ok;
}

}  // namespace
}  // namespace korvan::platform
