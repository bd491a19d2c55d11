/*
 * Turns argv into an Options record and builds the usage text, both from one table of rows.
 * parse_options walks the words and hands each option to parse_long or parse_short, which find its
 * row, gather its value and store it through apply(). The word index i is passed down by
 * reference, so a value taken from the next word is skipped by the outer loop. The first mistake
 * ends the parse with its text in *error, while options stored before it stay set.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>

#include "app/agentx_module.h"
#include "app/system_log.h"

#ifndef KORVAN_VERSION
// Has to be a string literal, because version_text() joins it to its neighbours by literal
// concatenation.
#define KORVAN_VERSION "unknown"
#endif

namespace korvan {

namespace {

// The pointer to member lets one function serve all the plain flags; it returns true so that a
// table row can return its result directly.
bool set_flag(bool Options::*member, Options& o) {
    o.*member = true;
    return true;
}

bool set_text(std::string Options::*member, Options& o, std::string_view value, std::string* error,
              std::string_view what) {
    // An empty value can still arrive here: in --dir "" the next word exists but has no
    // characters, and take_value passes it on.
    if (value.empty()) {
        *error = std::string(what) + " must not be empty";
        return false;
    }
    o.*member = std::string(value);
    return true;
}

bool set_display(platform::DisplayChoice choice, Options& o, std::string* error) {
    // Repeating the same choice is accepted; only a second, different one is refused, whichever of
    // the two came first.
    if (o.display != platform::DisplayChoice::automatic && o.display != choice) {
        *error = "--window and --terminal exclude each other";
        return false;
    }
    o.display = choice;
    return true;
}

bool set_syslog(Options& o, std::string_view value, std::string* error) {
    o.syslog = true;
    // Empty here means a bare "--syslog", since parse_long has already refused "--syslog=".
    if (value.empty()) value = "user";
    if (system_log_facility(value, o.syslog_facility)) return true;
    *error = "unknown syslog facility '" + std::string(value) + "' (user, daemon, local0 ... local7)";
    return false;
}

bool set_station(Options& o, std::string_view value, std::string* error) {
    int32_t number = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    // Each test catches a different input: "12a" leaves end before the last character, 2147483648
    // sets ec as out of range, and "-3" parses well but is below 1.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || number < 1) {
        *error = "station '" + std::string(value) + "' is no number from 1 to 2147483647";
        return false;
    }
    o.station = number;
    return true;
}

// The order of the rows is the order of the usage text. The lambdas capture nothing, so they
// convert to the plain function pointer in OptionRow; set_syslog and set_station already have that
// signature and stand in the table directly.
constexpr OptionRow rows[] = {
    {"help", 'h', OptionRow::no_value, "", "show this text and exit",
     [](Options& o, std::string_view, std::string*) { return set_flag(&Options::help, o); }},
    {"version", 'V', OptionRow::no_value, "", "show the version and exit",
     [](Options& o, std::string_view, std::string*) { return set_flag(&Options::version, o); }},
    {"yes", 'y', OptionRow::no_value, "",
     "answer the start-up question with Yes at once (korvan.ini must exist)",
     [](Options& o, std::string_view, std::string*) { return set_flag(&Options::yes, o); }},
    {"dir", 'C', OptionRow::required_value, "DIR",
     "folder of korvan.ini, korvan.key, korvan.flt and the COM links (default: the current one)",
     [](Options& o, std::string_view v, std::string* e) { return set_text(&Options::dir, o, v, e, "DIR"); }},
    {"window", 0, OptionRow::no_value, "", "show KORVAN in a window; fail when none can open",
     [](Options& o, std::string_view, std::string* e) { return set_display(platform::DisplayChoice::window, o, e); }},
    {"terminal", 0, OptionRow::no_value, "", "show KORVAN in this terminal, even with a graphical display",
     [](Options& o, std::string_view, std::string* e) { return set_display(platform::DisplayChoice::terminal, o, e); }},
    {"trace", 0, OptionRow::required_value, "FILE",
     "append a time-stamped trace of the bus to FILE (\"-\": standard error), a line per frame, answer, "
     "time-out, line error, port open and close, line setting",
     [](Options& o, std::string_view v, std::string* e) { return set_text(&Options::trace, o, v, e, "FILE"); }},
    {"syslog", 0, OptionRow::optional_value, "FACILITY",
     "send fault records and communication changes to the system log (facility user)", set_syslog},
    {"agentx", 0, OptionRow::required_value, "ADDRESS",
     "serve the station over SNMP as a subagent of the snmpd at ADDRESS (unix:/path or tcp:host:port)",
     [](Options& o, std::string_view v, std::string* e) {
         *e = agentx_address_problem(v);
         // The check's answer goes straight into *e, where an empty text means the address is
         // usable; set_text runs only then.
         return e->empty() && set_text(&Options::agentx, o, v, e, "ADDRESS");
     }},
    {"station", 0, OptionRow::required_value, "N",
     "the station's number in the SNMP tables (default 1)", set_station},
    {"station-name", 0, OptionRow::required_value, "TEXT", "the station's name over SNMP (default: the host name)",
     [](Options& o, std::string_view v, std::string* e) {
         return set_text(&Options::station_name, o, v, e, "TEXT");
     }},
};

// Names must match in full, so "--stat" is not taken for "--station". The result points into the
// table and is valid as long as the table is.
const OptionRow* find_long(std::span<const OptionRow> table, std::string_view name) {
    auto it = std::find_if(table.begin(), table.end(), [&](const OptionRow& r) { return r.long_name == name; });
    return it == table.end() ? nullptr : &*it;
}

// Rows without a short form hold 0 here, which no character inside an argv word can equal, so they
// are never found this way.
const OptionRow* find_short(std::span<const OptionRow> table, char name) {
    auto it = std::find_if(table.begin(), table.end(), [&](const OptionRow& r) { return r.short_name == name; });
    return it == table.end() ? nullptr : &*it;
}

std::string spelled(const OptionRow& row) { return "--" + std::string(row.long_name); }

// A mistake names the option as the user typed it: "-C" or "--dir".
std::string typed(const OptionRow& row, bool short_form) {
    return short_form ? std::string("-") + row.short_name : spelled(row);
}

// The value of a row that needs one: the rest of the word, else the next word.
bool take_value(const OptionRow& row, bool short_form, std::string_view rest, int argc, const char* const* argv,
                int& i, std::string& value, std::string* error) {
    if (!rest.empty()) {
        value = std::string(rest);
        return true;
    }
    if (i + 1 >= argc) {
        *error = "option '" + typed(row, short_form) + "' needs a value (" + std::string(row.value_name) + ")";
        return false;
    }
    // The next word is taken whatever it looks like: "--dir --yes" makes "--yes" the folder.
    // Advancing i keeps parse_options from reading that word again as an option.
    value = argv[++i];
    return true;
}

// The row's function reports only what is wrong with the value; the option's name is put in front
// here, in the form the user typed.
bool apply(const OptionRow& row, bool short_form, Options& options, std::string_view value, std::string* error) {
    if (row.apply(options, value, error)) return true;
    *error = "option '" + typed(row, short_form) + "': " + *error;
    return false;
}

// "--syslog daemon": an optional value goes after "=", so the next word is
// not taken; say so instead of only calling it unexpected.
std::string unexpected_argument(std::span<const OptionRow> table, const char* const* argv, int i) {
    std::string text = "unexpected argument '" + std::string(argv[i]) + "'";
    const std::string_view before = i > 1 ? argv[i - 1] : "";
    // The previous word has to be the bare option for the hint to appear: after "--syslog=user
    // daemon" the lookup is for "syslog=user", finds no row, and the plain message stands.
    const OptionRow* row = before.starts_with("--") ? find_long(table, before.substr(2)) : nullptr;
    if (row && row->argument == OptionRow::optional_value)
        text += " (" + std::string(row->value_name) + " goes after '=': " + spelled(*row) + "=" + argv[i] + ")";
    return text;
}

// "--name", "--name=VALUE" or "--name VALUE".
bool parse_long(std::span<const OptionRow> table, std::string_view word, int argc, const char* const* argv, int& i,
                Options& options, std::string* error) {
    const auto eq = word.find('=');
    // The length leaves out the two dashes: in "--dir=/srv" the "=" is at 5, so 3 characters from
    // position 2 give "dir".
    const std::string_view name = word.substr(2, eq == word.npos ? word.npos : eq - 2);
    const OptionRow* row = find_long(table, name);
    if (!row) {
        *error = "unknown option '" + std::string(word.substr(0, eq)) + "'";
        return false;
    }
    // Stays empty for a flag and for an optional value not given with "="; in both cases the next
    // word is left for parse_options to judge.
    std::string value;
    if (eq != word.npos) {
        if (row->argument == OptionRow::no_value) {
            *error = "option '" + spelled(*row) + "' takes no value";
            return false;
        }
        value = std::string(word.substr(eq + 1));
        // "--syslog=" is as empty as "--dir=": not the same as no value.
        if (value.empty()) {
            *error = "option '" + spelled(*row) + "': " + std::string(row->value_name) + " must not be empty";
            return false;
        }
    } else if (row->argument == OptionRow::required_value &&
               !take_value(*row, false, "", argc, argv, i, value, error)) {
        return false;
    }
    return apply(*row, false, options, value, error);
}

// "-y", "-yV", "-C DIR", "-CDIR".
bool parse_short(std::span<const OptionRow> table, std::string_view word, int argc, const char* const* argv, int& i,
                 Options& options, std::string* error) {
    // Walks the letters of a bundle from left to right. "-yC/srv" sets yes at k = 1, then C at k =
    // 2 takes "/srv" as its value.
    for (std::size_t k = 1; k < word.size(); ++k) {
        const OptionRow* row = find_short(table, word[k]);
        if (!row) {
            *error = "unknown option '-" + std::string(1, word[k]) + "'";
            return false;
        }
        std::string value;
        if (row->argument == OptionRow::required_value) {
            if (!take_value(*row, true, word.substr(k + 1), argc, argv, i, value, error)) return false;
            // The value has used up the rest of the word, so the bundle ends here; in "-Cy" the y
            // is a folder name and not the yes flag.
            return apply(*row, true, options, value, error);
        }
        if (!apply(*row, true, options, "", error)) return false;
    }
    return true;
}

}  // namespace

std::span<const OptionRow> korvan_options() { return rows; }

bool parse_options(std::span<const OptionRow> table, int argc, const char* const* argv, Options& options,
                   std::string* error) {
    // i may also move inside the loop body, when an option takes the following word as its value.
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--") {
            // No operands are accepted, so "--" is allowed only as the last word.
            if (i + 1 < argc) {
                *error = "unexpected argument '" + std::string(argv[i + 1]) + "'";
                return false;
            }
            break;
        }
        bool ok = false;
        if (word.starts_with("--"))
            ok = parse_long(table, word, argc, argv, i, options, error);
        else if (word.size() > 1 && word[0] == '-')
            ok = parse_short(table, word, argc, argv, i, options, error);
        else
            *error = unexpected_argument(table, argv, i);
        if (!ok) return false;
    }
    return true;
}

std::string usage_text(std::span<const OptionRow> table) {
    std::string text =
        "Usage: korvan [OPTION]...\n"
        "Monitor and control terminal for an RSU-743 redundancy switch unit with two\n"
        "MVX-740 RF terminals, or one MVX-740, on one serial bus. Started without\n"
        "options it asks whether to use korvan.ini, then runs in a window when a\n"
        "graphical display is reachable, otherwise in this terminal.\n"
        "\n"
        "Options:\n";
    // Widths in characters: help words start after 24 columns, and a line may fill 79 but not
    // more, unless a single word is too long to fit.
    constexpr std::size_t help_column = 24, width = 79;
    for (const OptionRow& row : table) {
        std::string line = row.short_name ? std::string("  -") + row.short_name + ", " : std::string("      ");
        line += spelled(row);
        if (row.argument == OptionRow::required_value) line += " " + std::string(row.value_name);
        if (row.argument == OptionRow::optional_value) line += "[=" + std::string(row.value_name) + "]";
        // The help words after the option, wrapped at the help column.
        if (line.size() + 2 > help_column) {
            // An option text of up to 22 characters shares its line with the help and keeps at
            // least two blanks before it. "      --station-name TEXT" has 25, so it gets a line of
            // its own and the help starts below.
            text += line + "\n";
            line.clear();
        }
        std::string_view words = row.help;
        while (!words.empty()) {
            // The last word has no space after it; find then returns npos, and min turns that into
            // the rest of the text.
            const std::size_t end = std::min(words.find(' '), words.size());
            // A line shorter than the help column holds no help words yet, so the first word is
            // placed without wrapping.
            if (line.size() >= help_column && line.size() + 1 + end > width) {
                text += line + "\n";
                line.clear();
            }
            // Does two jobs: before the first word it pads to the help column, and before later
            // ones it adds a single space.
            line.resize(std::max(line.size() + 1, help_column), ' ');
            line += words.substr(0, end);
            // Drops the word and the space after it; the cap matters for the last word, where
            // there is no space to drop.
            words.remove_prefix(std::min(end + 1, words.size()));
        }
        text += line + "\n";
    }
    text +=
        "\n"
        "Exit status: 0 after F7 or a signal, 1 when no display can be used, the port\n"
        "cannot be opened or a file fails, 2 for a mistake on the command line.\n"
        "See korvan(1).\n";
    return text;
}

std::string version_text() {
    return "korvan " KORVAN_VERSION "\n"
           "License: MIT\n";
}

}  // namespace korvan
