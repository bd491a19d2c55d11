// korvan's command line: the spellings a user of GNU tools types, the
// mistakes that must be refused, and a usage text that names every option.
#include <gtest/gtest.h>

#include <syslog.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace korvan::test {
namespace {

// Outcome of one parse: options are worth reading when ok is true, error when it is false.
struct Parsed {
    bool ok;
    Options options;
    std::string error;
};

Parsed parse(std::vector<const char*> words) {
    // The parser expects the program name in front, as main receives it. words is a copy, so the
    // caller's table row is not changed. No null pointer follows the last word, so the parser has
    // to go by the count.
    words.insert(words.begin(), "korvan");
    Parsed p{};
    p.ok = parse_options(korvan_options(), int(words.size()), words.data(), p.options, &p.error);
    return p;
}

TEST(Options, NoOptionsLeaveEveryDefault) {
    const Parsed p = parse({});
    ASSERT_TRUE(p.ok);
    EXPECT_FALSE(p.options.help || p.options.version || p.options.yes || p.options.syslog);
    EXPECT_EQ(p.options.dir, "");
    EXPECT_EQ(p.options.trace, "");
    EXPECT_EQ(p.options.display, platform::DisplayChoice::automatic);
}

TEST(Options, DisplayAndTrace) {
    struct Case {
        std::vector<const char*> words;
        platform::DisplayChoice display;
        std::string trace;
    };
    using platform::DisplayChoice;
    // Giving --terminal twice is accepted, whereas combining it with --window is refused in a
    // later test. A lone "-" passes as the value of --trace in both spellings, although as a word
    // by itself it is an unexpected argument.
    const Case cases[] = {
        {{"--window"}, DisplayChoice::window, ""},
        {{"--terminal"}, DisplayChoice::terminal, ""},
        {{"--terminal", "--terminal"}, DisplayChoice::terminal, ""},
        {{"--trace", "bus.log"}, DisplayChoice::automatic, "bus.log"},
        {{"--trace=-"}, DisplayChoice::automatic, "-"},
        {{"--trace", "-", "--window"}, DisplayChoice::window, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        const Parsed p = parse(c.words);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.display, c.display);
        EXPECT_EQ(p.options.trace, c.trace);
    }
}

TEST(Options, AcceptedSpellings) {
    struct Case {
        std::vector<const char*> words;
        bool yes, version;
        std::string dir;
        bool syslog;
        int facility;
    };
    // Short options can be run together, and the last of a group can take a value: "-yC" followed
    // by "/srv/a" sets yes and takes the next word as the directory. The value can also be
    // attached, as in "-C/srv/a". --syslog alone falls back to LOG_USER, and "--" is accepted with
    // nothing behind it.
    const Case cases[] = {
        {{"--yes"}, true, false, "", false, 0},
        {{"-y"}, true, false, "", false, 0},
        {{"-yV"}, true, true, "", false, 0},
        {{"--dir", "/srv/a"}, false, false, "/srv/a", false, 0},
        {{"--dir=/srv/a"}, false, false, "/srv/a", false, 0},
        {{"-C", "/srv/a"}, false, false, "/srv/a", false, 0},
        {{"-C/srv/a"}, false, false, "/srv/a", false, 0},
        {{"-yC", "/srv/a"}, true, false, "/srv/a", false, 0},
        {{"--dir", "-y"}, false, false, "-y", false, 0},  // a value is taken as it is
        {{"--syslog"}, false, false, "", true, LOG_USER},
        {{"--syslog=local3"}, false, false, "", true, LOG_LOCAL3},
        {{"--syslog=daemon", "-y"}, true, false, "", true, LOG_DAEMON},
        {{"-y", "--"}, true, false, "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.empty() ? "" : c.words[0]);
        const Parsed p = parse(c.words);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.yes, c.yes);
        EXPECT_EQ(p.options.version, c.version);
        EXPECT_EQ(p.options.dir, c.dir);
        EXPECT_EQ(p.options.syslog, c.syslog);
        // The 0 in rows without --syslog is a filler, so the facility is not compared there.
        if (c.syslog) {
            EXPECT_EQ(p.options.syslog_facility, c.facility);
        }
    }
}

TEST(Options, MistakesAreRefusedWithTheWordAtFault) {
    struct Case {
        std::vector<const char*> words;
        std::string error;
    };
    // The message names the faulty part and not the whole word: "--bogus=1" is reported without
    // its value, and "-yx" as "-x", since y is known. An empty value is told apart from a missing
    // one, so "--dir=" and "--dir" give different texts.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-yx"}, "unknown option '-x'"},
        {{"--he"}, "unknown option '--he'"},  // no abbreviations: a new option would change their meaning
        {{"--dir"}, "option '--dir' needs a value (DIR)"},
        {{"-C"}, "option '-C' needs a value (DIR)"},  // named as typed
        {{"-yC"}, "option '-C' needs a value (DIR)"},
        {{"-C", ""}, "option '-C': DIR must not be empty"},
        {{"--dir="}, "option '--dir': DIR must not be empty"},
        {{"--dir", ""}, "option '--dir': DIR must not be empty"},
        {{"--syslog="}, "option '--syslog': FACILITY must not be empty"},
        {{"--trace"}, "option '--trace' needs a value (FILE)"},
        {{"--window", "--terminal"}, "--window and --terminal exclude each other"},
        {{"--terminal", "--window"}, "--window and --terminal exclude each other"},
        {{"--yes=1"}, "option '--yes' takes no value"},
        {{"--syslog=kern"}, "unknown syslog facility 'kern'"},
        {{"--syslog", "local3"}, "unexpected argument 'local3'"},  // an optional value only with "="
        {{"--syslog", "daemon"}, "'daemon' (FACILITY goes after '=': --syslog=daemon)"},
        {{"korvan.ini"}, "unexpected argument 'korvan.ini'"},
        {{"-"}, "unexpected argument '-'"},
        {{"--", "-y"}, "unexpected argument '-y'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const Parsed p = parse(c.words);
        EXPECT_FALSE(p.ok);
        // A search and not a comparison, so a row may give just the telling part of a message.
        EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
    }
}

// The transports a subagent reaches its master through: the stream sockets
// net-snmp's AgentX client opens. Anything else is a usage error that says why.
TEST(Options, AgentxTakesOnlyAStreamAddress) {
    // A path with a leading slash works without "unix:", a relative one only with it: plain
    // "agentx" is among the refused addresses below.
    for (const char* good : {"unix:/run/korvan/agentx", "unix:agentx", "/var/agentx/master", "tcp:127.0.0.1:705",
                             "tcp:snmp.example.net:1705", "tcp:localhost:65535"}) {
        const Parsed p = parse({"--agentx", good});
        EXPECT_TRUE(p.ok) << good << ": " << p.error;
        EXPECT_EQ(p.options.agentx, good);
    }
    // The path is 121 bytes long with its slash. The limit of 107 matches sun_path on Linux, which
    // has 108 bytes including the closing zero.
    const std::string long_path = "unix:/" + std::string(120, 'a');
    // A missing part is reported differently from a bad port. "tcp:localhost" and "tcp::705" lack
    // the port or the host, while "tcp:localhost:" has both colons and fails on the empty port ''.
    // "70x" shows that a number with trailing characters is not cut down to 70.
    struct Case {
        std::string address;
        std::string error;
    } cases[] = {
        {"udp:127.0.0.1:16161", "not UDP"},
        {"udp6:[::1]:705", "not UDP"},
        {"bogus:xyz", "'bogus:xyz' is no socket path, unix:PATH or tcp:HOST:PORT"},
        {"localhost:705", "is no socket path"},
        {"agentx", "is no socket path"},
        {"", "is no socket path"},
        {"unix:", "unix: needs a socket path"},
        {long_path, "longer than 107 bytes"},
        {"tcp:localhost", "tcp: needs HOST:PORT"},
        {"tcp::705", "tcp: needs HOST:PORT"},
        {"tcp:localhost:", "the port '' is not one of 1 to 65535"},
        {"tcp:localhost:0", "the port '0'"},
        {"tcp:localhost:65536", "the port '65536'"},
        {"tcp:localhost:70x", "the port '70x'"},
    };
    for (const Case& c : cases) {
        // The address is passed as a word of its own, so the empty row is an empty value and not a
        // missing one. It gets the message about socket paths, unlike --dir with an empty word.
        const Parsed p = parse({"--agentx", c.address.c_str()});
        EXPECT_FALSE(p.ok) << c.address;
        // rfind with position 0 can match only at the very start, so this checks that the message
        // opens with the option's name.
        EXPECT_EQ(p.error.rfind("option '--agentx': ", 0), 0u) << p.error;
        EXPECT_NE(p.error.find(c.error), std::string::npos) << c.address << ": " << p.error;
        EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
    }
}

TEST(Options, StationNumberAndName) {
    EXPECT_EQ(parse({}).options.station, 1);
    EXPECT_EQ(parse({}).options.station_name, "");
    struct Case {
        std::vector<const char*> words;
        int32_t station;
        std::string name;
    };
    // 2147483647 is the largest int32_t. A name given without a number leaves the station at 1.
    // Since --station is also the beginning of --station-name, these rows show that the two are
    // kept apart.
    const Case accepted[] = {
        {{"--station", "1"}, 1, ""},
        {{"--station=12", "--station-name", "Goonhilly 3"}, 12, "Goonhilly 3"},
        {{"--station", "2147483647"}, 2147483647, ""},
        {{"--station-name=north"}, 1, "north"},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.words[0]);
        const Parsed p = parse(c.words);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.station, c.station);
        EXPECT_EQ(p.options.station_name, c.name);
    }
    // 2147483648 is one more than an int32_t holds and has to be refused, not wrapped. strtol
    // would accept " 3" and "+3", so the check has to be stricter than that. The empty word gets
    // the same message as the others.
    for (const char* wrong : {"0", "-1", "2147483648", "", "3x", " 3", "+3", "0x10"}) {
        const Parsed p = parse({"--station", wrong});
        EXPECT_FALSE(p.ok) << wrong;
        EXPECT_NE(p.error.find("is no number from 1 to 2147483647"), std::string::npos) << p.error;
    }
    EXPECT_FALSE(parse({"--station-name="}).ok);
    EXPECT_FALSE(parse({"--station"}).ok);
}

TEST(Options, TheEqualsHintOnlyFollowsAnOptionWithAnOptionalValue) {
    // After "--syslog=user" the option already has its value, so a hint to write "--syslog=daemon"
    // would mislead. --yes takes no value, and in the last row no option comes before the word.
    for (auto words : {std::vector<const char*>{"--yes", "daemon"}, {"--syslog=user", "daemon"}, {"daemon"}}) {
        const Parsed p = parse(words);
        EXPECT_FALSE(p.ok);
        // Full equality, because a search would also accept the message with the hint added to it.
        EXPECT_EQ(p.error, "unexpected argument 'daemon'") << words[0];
    }
}

TEST(Options, UsageNamesEveryOptionWithinEightyColumns) {
    const std::string usage = usage_text(korvan_options());
    // Walking the option table means that a new option is checked without a change here. A
    // short_name of 0 marks an option with a long form only; the others must show both forms
    // together, for example "-y, --".
    for (const OptionRow& row : korvan_options()) {
        EXPECT_NE(usage.find("--" + std::string(row.long_name)), std::string::npos) << row.long_name;
        if (row.short_name) {
            EXPECT_NE(usage.find(std::string("-") + row.short_name + ", --"), std::string::npos);
        }
    }
    std::istringstream lines(usage);
    // 79 keeps the last of 80 columns free. getline drops the newline, so size counts the text of
    // the line alone.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

}  // namespace
}  // namespace korvan::test
