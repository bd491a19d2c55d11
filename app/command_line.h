// korvan's command line: one table row per option, from which both the
// parser and the usage text are made. Started without options every member of
// Options keeps its default and the program runs as it always has.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/options.h"

namespace korvan {

struct OptionRow {
    enum Argument { no_value, required_value, optional_value };
    std::string_view long_name;   // without the leading "--"
    char short_name;              // 0 for none
    Argument argument;
    std::string_view value_name;  // "DIR"; an optional value is given only as --name=VALUE
    std::string_view help;        // one line of the usage text
    // Stores the option (value empty for no_value, or an optional value not
    // given); false with *error set when the value cannot be used.
    bool (*apply)(Options& options, std::string_view value, std::string* error);
};

std::span<const OptionRow> korvan_options();

// Reads argv[1] onwards: "--name", "--name=VALUE", "--name VALUE", "-n",
// "-nVALUE", "-n VALUE", flags bundled as "-yV", "--" ends the options. False
// with *error set ("unknown option '--x'") on anything else; no argument
// that is not an option is taken.
bool parse_options(std::span<const OptionRow> table, int argc, const char* const* argv, Options& options,
                   std::string* error);

// "Usage: korvan [OPTION]..." with one line per row.
std::string usage_text(std::span<const OptionRow> table);
std::string version_text();

}  // namespace korvan
