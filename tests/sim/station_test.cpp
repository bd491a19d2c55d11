// The device models: each command family's answer, changes and refusals,
// error replies, silence, line settings, and the control commands.
#include <gtest/gtest.h>

#include <string>

#include "sim/control.h"
#include "sim/station.h"

namespace korvan::sim {
namespace {

// Request frames are put to a Station and the bytes that come back are compared, along with the
// line settings, delay or device fields where they matter. ask() and payload() reduce an answer to
// text, and control() brings about faults, locks and silence beforehand. The struct tables build a
// new station for each row, since a lock or a new address would carry over to the next one; the
// longer sequences keep one station on purpose. Frames go out at 9600 baud, even parity, the
// settings the devices start with, unless a test passes others.
const LineSettings even9600{9600, 24, 7, 2};

// Silence becomes "(none)", which no real answer looks like, so a missing answer fails a
// comparison instead of reading an empty optional. Once a test has changed a device's rate or
// parity it has to pass the new settings as line.
std::string ask(Station& st, const std::string& frame, const LineSettings& line = even9600) {
    auto a = st.receive(frame, line);
    return a ? a->bytes : "(none)";
}

// Takes and returns the station by value, so it can wrap a new one in a single expression. Tests
// that compare readings exactly need it, because they drift otherwise.
Station steady(Station st) {
    st.steady_readings = true;
    return st;
}

// The payload as the program reads it: after the first "_", up to the first CR.
std::string payload(const std::string& reply) {
    // In "\n2/PS_EV\r]" the underscore is at 5 and the carriage return at 8, so two characters
    // from 6 on are taken: "EV". An answer of several lines gives its first line only, which for a
    // SEL_ listing is empty.
    auto u = reply.find('_');
    if (u == std::string::npos) return "";
    return reply.substr(u + 1, reply.find('\r', u) - u - 1);
}

struct Exchange {
    const char* frame;
    const char* reply;
};

TEST(StationAnswers, RedundantStationPolls) {
    // An answer is a line feed, the address, a slash, the command word, the value, a carriage
    // return and "]". The PGM_ listing is the exception, with no address. Status codes are two hex
    // digits each: in A298643242 the attenuations are tenths of a dB, so 64 is 100 or 10.0 dB and
    // 32 is 50 or 5.0 dB.
    const Exchange cases[] = {
        {"<1/ET_\r", "\n1/ET_RSU - RSU-743 SW_1.10\rUNIT A - MVX-740 SW_2.10\rUNIT B - MVX-740 SW_2.10\r]"},
        // UL on A auto, DL on A auto; units at 2 and 3, both 9600 even.
        {"<1/PACOS_\r", "\n1/PACOS_0F02030000\r]"},
        {"<1/ASR_\r", "\n1/ASR_1\r]"},
        {"<1/BR_\r", "\n1/BR_9600\r]"},
        {"<1/PS_\r", "\n1/PS_EV\r]"},
        {"<1/LM_\r", "\n1/LM_EN\r]"},
        {"<1/DLS_\r", "\n1/DLS_A\r]"},
        {"<1/ULM_\r", "\n1/ULM_AUTO\r]"},
        {"<1/POLL_A\r", "\n1/POLL_A\rAddress = 2\rBaud Rate = 9600\rParity = EV\r]"},
        // Defaults: 6250.0 (v 162 = A2), 4000.0 (152 = 98), 10.0 dB, 5.0 dB, RF on, pre-select 1.
        {"<2/PACOS_\r", "\n2/PACOS_A298643242\r]"},
        // 35, 33, 48 degrees; 10.0, 10.0, 9.8 V; no HPV on this terminal.
        {"<3/PACMS_\r", "\n3/PACMS_555362D1D1CD\r]"},
        {"<2/ET_\r", "\n2/ET_MVX-740 SW_2.10\r]"},
        {"<2/SEL_\r", "\n2/SEL_\r 1 UCF=6250.0\rDCF=4000.0\rUCA=10.0\rDCA=5.0\r 2 UCF=6000.0\rDCF=3750.0\rUCA=8.0\rDCA=4.0\r 3 None\r]"},
        {"<3/PGM_\r", "\nPGM_1 PROG 2 PROG 3 NONE\r]"},
        {"<2/AS_\r", "\n2/AS_2\r]"},
        {"<2/RFJ_\r", "\n2/RFJ_0\r]"},
        {"<2/RSW_\r", "\n2/RSW_INDEP\r]"},
        {"<2/LFE_\r", "\n2/LFE_ON\r]"},
        {"<2/LPE_\r", "\n2/LPE_OFF\r]"},
        {"<2/XFE_\r", "\n2/XFE_OFF\r]"},
        {"<3/UCF_\r", "\n3/UCF_6250.0\r]"},
    };
    for (const Exchange& c : cases) {
        Station st = steady(Station::redundant());
        EXPECT_EQ(ask(st, c.frame), c.reply) << c.frame;
    }
}

TEST(StationAnswers, MonitorVoltagesAndHpv) {
    Station st = steady(Station::redundant());
    // 13.8 V at 0.69 per count is 200 (C8); 5.1 V at 0.39 is 131 (83).
    EXPECT_EQ(ask(st, "<1/PACMS_\r").substr(0, 15), "\n1/PACMS_C8C883");
    // This identification brings the HPV reading with it, so the answer grows from six codes to
    // seven.
    st.unit_b().set_ident("740R SW_1.10");
    st.unit_b().hpv = 17.5;  // 254 at 0.69 per count
    EXPECT_EQ(payload(ask(st, "<3/PACMS_\r")), "555362D1D1CDFE");
    // FF marks a value as not applicable. The HPV above sits at FE, the highest code that still
    // stands for a reading.
    st.unit_b().set_not_applicable("UCT", true);
    EXPECT_EQ(payload(ask(st, "<3/PACMS_\r")).substr(0, 2), "FF");
}

TEST(StationAnswers, KuBandAndOlderSoftware) {
    Station st = steady(Station::single());
    Device& t = st.unit_a();
    t.set_ident("MVX-740K SW_2.10");
    // Ku band: the same channel lands at 14405.0 / 12080.0, codes A2 and 98 again.
    EXPECT_EQ(ask(st, "<1/UCF_\r"), "\n1/UCF_14405.0\r]");
    // Both bands count in steps of 2.5 MHz from different starting points. A2 is 162 steps or 405
    // MHz, which gives 14405.0 from 14000 and 6250.0 from 5845; 98 is 152 steps or 380 MHz, which
    // gives 12080.0 from 11700 and 4000.0 from 3620.
    EXPECT_EQ(payload(ask(st, "<1/PACOS_\r")).substr(0, 4), "A298");
    t.set_ident("MVX-740 SW_2.03");
    // Older software: attenuation in whole dB, both on the wire and in answers.
    EXPECT_EQ(payload(ask(st, "<1/PACOS_\r")), "A2980A0542");
    EXPECT_EQ(ask(st, "<1/UCA_\r"), "\n1/UCA_10\r]");
    EXPECT_NE(ask(st, "<1/SEL_\r").find("UCA=10\rDCA=5\r"), std::string::npos);
}

TEST(StationAnswers, RsuIdentificationListsSilentUnitsAsNone) {
    Station st = Station::redundant();
    st.unit_b().silent = true;
    std::string r = ask(st, "<1/ET_\r");
    EXPECT_NE(r.find("UNIT B - NONE\r"), std::string::npos);
    EXPECT_EQ(ask(st, "<3/ET_\r"), "(none)");
    // The switch unit answers for a terminal it cannot reach, so the program gets a reply here
    // although the frame sent to the terminal itself met silence.
    EXPECT_EQ(ask(st, "<1/POLL_B\r"), "\n1/POLL_B\rUnable to reach Unit B\r]");
    st.unit_b().silent = false;
    EXPECT_NE(ask(st, "<1/POLL_B\r").find("Address = 3"), std::string::npos);
}

struct Change {
    const char* setup;  // a control command first, or ""
    const char* frame;
    const char* reply;
};

TEST(StationChanges, AcceptedValuesEchoTheHeldValue) {
    // The echo gives what the device now holds, not what was sent. 6251 is 162.4 steps of 2.5 MHz
    // above 5845, so it becomes 162 steps and comes back as 6250.0. With older software 7.4 dB is
    // held as 7.
    const Change cases[] = {
        {"", "<2/UCF_6250.0\r", "\n2/UCF_6250.0\r]"},
        {"", "<2/UCF_6251\r", "\n2/UCF_6250.0\r]"},  // onto the 2.5 MHz grid
        {"", "<2/DCF_4255\r", "\n2/DCF_4255.0\r]"},
        {"", "<2/UCA_10.5\r", "\n2/UCA_10.5\r]"},
        {"", "<2/DCA_0\r", "\n2/DCA_0.0\r]"},
        {"", "<2/RF_OFF\r", "\n2/RF_OFF\r]"},
        {"", "<2/SEL_2\r", "\n2/SEL_2\r]"},
        {"", "<2/PGM_3\r", "\n2/PGM_3\r]"},
        {"", "<2/CPGM_1\r", "\n2/CPGM_1\r]"},
        {"", "<2/BR_4800\r", "\n2/BR_4800\r]"},
        {"", "<2/PS_OD\r", "\n2/PS_OD\r]"},
        {"", "<2/LM_LK\r", "\n2/LM_LK\r]"},
        {"lock unit_a on", "<2/LM_EN\r", "\n2/LM_EN\r]"},  // the lock never refuses unlocking
        {"", "<2/RFJ_12\r", "\n2/RFJ_12\r]"},
        {"", "<2/RSW_DEP\r", "\n2/RSW_DEP\r]"},
        {"", "<2/LFE_OFF\r", "\n2/LFE_OFF\r]"},
        {"", "<2/XFE_ON\r", "\n2/XFE_ON\r]"},
        {"", "<2/CLNA_\r", "\n2/CLNA_OK\r]"},
        {"", "<1/ULS_B\r", "\n1/ULS_B\r]"},
        {"", "<1/ULM_MAN\r", "\n1/ULM_MAN\r]"},
        {"", "<1/DLM_AUTO\r", "\n1/DLM_AUTO\r]"},
        {"", "<1/ASB_9\r", "\n1/ASB_9\r]"},
        {"ident unit_a MVX-740 SW_2.03", "<2/UCA_7.4\r", "\n2/UCA_7\r]"},
    };
    for (const Change& c : cases) {
        Station st = Station::redundant();
        // Starts true so that rows without a setup pass the assertion below.
        bool ok = true;
        if (*c.setup) control(st, c.setup, &ok);
        ASSERT_TRUE(ok) << c.setup;
        EXPECT_EQ(ask(st, c.frame), c.reply) << c.frame;
    }
}

TEST(StationChanges, RefusalsAreLongerThanAnyField) {
    // The range is checked before rounding: 6481 and 5844 are refused although the nearest steps
    // would be 6480.0 and 5845.0. An attenuation of 25.5 dB would need count 255, which is FF.
    // Addresses must be 1 to 255 and not already in use by another device.
    const Change cases[] = {
        {"lock unit_a on", "<2/UCF_6250.0\r", "\n2/UCF_LOCKED OUT\r]"},
        {"lock unit_a on", "<2/PGM_1\r", "\n2/PGM_LOCKED OUT\r]"},
        {"lock rsu on", "<1/ULS_B\r", "\n1/ULS_LOCKED OUT\r]"},
        {"", "<2/UCF_6481\r", "\n2/UCF_OUT OF RANGE\r]"},
        {"", "<2/UCF_5844\r", "\n2/UCF_OUT OF RANGE\r]"},
        {"", "<2/UCF_62A0\r", "\n2/UCF_OUT OF RANGE\r]"},
        {"", "<2/UCA_25.5\r", "\n2/UCA_OUT OF RANGE\r]"},
        {"", "<2/SEL_3\r", "\n2/SEL_OUT OF RANGE\r]"},  // pre-select 3 holds nothing
        {"", "<2/SEL_4\r", "\n2/SEL_OUT OF RANGE\r]"},
        {"", "<2/BR_1000\r", "\n2/BR_OUT OF RANGE\r]"},
        {"", "<2/PS_X\r", "\n2/PS_OUT OF RANGE\r]"},
        {"", "<2/AS_3\r", "\n2/AS_OUT OF RANGE\r]"},  // Unit B has it
        {"", "<2/AS_256\r", "\n2/AS_OUT OF RANGE\r]"},
        {"", "<1/ASA_0\r", "\n1/ASA_OUT OF RANGE\r]"},
        {"", "<2/LFE_YES\r", "\n2/LFE_OUT OF RANGE\r]"},
        {"na unit_a UCF on", "<2/UCF_6250\r", "\n2/UCF_OUT OF RANGE\r]"},
        {"na rsu ULS on", "<1/ULS_A\r", "\n1/ULS_OUT OF RANGE\r]"},
    };
    for (const Change& c : cases) {
        Station st = Station::redundant();
        if (*c.setup) control(st, c.setup);
        EXPECT_EQ(ask(st, c.frame), c.reply) << c.setup << " " << c.frame;
        // The longest value in these tables, such as 14405.0, has seven characters and the
        // shortest refusal, LOCKED OUT, has ten. Length alone therefore tells a refusal from an
        // accepted value.
        EXPECT_GT(payload(c.reply).size(), 7u);
    }
}

TEST(StationChanges, ChangesReachTheOperatingState) {
    Station st = steady(Station::redundant());
    Device& a = st.unit_a();
    ask(st, "<2/UCF_6000\r");
    EXPECT_EQ(a.rf, Rf::off);  // the transmitter drops while retuning
    EXPECT_EQ(a.sel, 0);       // no longer the pre-select's settings
    // 6000 MHz is 155 above 5845, or 62 steps, which is 3E. The other settings keep their codes,
    // and the last two digits go from 42 to 00 because RF is off and no pre-select is in force.
    EXPECT_EQ(payload(ask(st, "<2/PACOS_\r")), "3E986432" "00");
    ask(st, "<2/PGM_3\r");
    EXPECT_EQ(ask(st, "<2/PGM_\r"), "\nPGM_1 PROG 2 PROG 3 PROG\r]");
    // Has to come before CPGM_1 below, since an empty pre-select cannot be selected.
    ask(st, "<2/SEL_1\r");
    // Frequencies are held in tenths of a MHz, so 62500 is 6250.0.
    EXPECT_EQ(a.ucf, 62500);
    // Only the last digit is compared. It is 2 with pre-select 1 in force and was 0 after the
    // retuning.
    EXPECT_EQ(payload(ask(st, "<2/PACOS_\r")).substr(9), "2");
    ask(st, "<2/CPGM_1\r");
    // Clearing the pre-select in force also ends its selection, as its number would otherwise
    // point to an empty entry.
    EXPECT_EQ(a.sel, 0);
    EXPECT_EQ(ask(st, "<2/PGM_\r"), "\nPGM_1 NONE 2 PROG 3 PROG\r]");
    EXPECT_NE(ask(st, "<2/SEL_\r").find(" 1 None\r"), std::string::npos);
    // ASA_ makes the RSU readdress Unit A over its own link.
    ask(st, "<1/ASA_7\r");
    EXPECT_EQ(a.address, 7);
    // Characters 2 and 3 are Unit A's address, 02 before the change. The switch unit has to report
    // the new one, or it and the terminal would disagree.
    EXPECT_EQ(payload(ask(st, "<1/PACOS_\r")).substr(2, 2), "07");
}

TEST(StationErrors, UnknownCommandsAndMissingOptions) {
    Station st = Station::redundant();
    st.unit_b().set_ident("MVX-740 SW_2.03");
    EXPECT_EQ(ask(st, "<2/FOO_\r"), "\n2/FOO_?1 UNKNOWN COMMAND\r]");
    EXPECT_EQ(ask(st, "<2/\r"), "\n2/?1 UNKNOWN COMMAND\r]");  // a bare address frame
    EXPECT_EQ(ask(st, "<1/UCF_\r"), "\n1/UCF_?1 UNKNOWN COMMAND\r]");
    // Software 2.03 knows these words but lacks the options, so the error is ?5 and not the ?1 of
    // an unknown word. The parsers show N/A for the first and leave the field alone for the
    // second.
    for (const char* word : {"RSW_", "LFE_", "LPE_", "XFE_", "CLNA_"}) {
        std::string r = ask(st, std::string("<3/") + word + "\r");
        EXPECT_EQ(r, std::string("\n3/") + word + "?5 OPTION NOT INSTALLED\r]");
    }
    // "740R SW_1.00" keeps RSW, LFE and LPE but has no XFE.
    st.unit_b().set_ident("740R SW_1.00");
    EXPECT_EQ(payload(ask(st, "<3/LPE_\r")), "OFF");
    EXPECT_NE(ask(st, "<3/XFE_\r").find("?5"), std::string::npos);
    // Unknown-command errors must not look like a missing option.
    EXPECT_EQ(ask(st, "<2/FOO_\r").find('5'), std::string::npos);
}

TEST(StationErrors, SearchProbesTellTheDevicesApart) {
    Station st = Station::redundant();
    // The same probe goes to both kinds of device. The switch unit knows DLS_ and answers with a
    // side, while a terminal answers "?1 UNKNOWN COMMAND", so a "U" or "?" in the answer gives the
    // terminal away.
    std::string rsu = ask(st, "<1/DLS_\r");
    std::string unit = ask(st, "<2/DLS_\r");
    EXPECT_EQ(rsu.find('U'), std::string::npos) << rsu;
    EXPECT_EQ(rsu.find('?'), std::string::npos);
    EXPECT_NE(unit.find('U'), std::string::npos);
    EXPECT_NE(unit.find('?'), std::string::npos);
    EXPECT_EQ(ask(st, "<2/PS_\r"), "\n2/PS_EV\r]");
}

// What the program's search learns from a frame at the right rate but the wrong framing.
TEST(StationLine, MismatchedParityAnswersWithAnError) {
    struct Case {
        const char* device_parity;
        LineSettings sent;
        bool error;
        // Tells a device without parity from one with the opposite parity: its error has two
        // blanks in a row at the first blank.
        bool blank_after_first_blank;
    };
    // The second number of the line settings is the parity: 24 even, 8 odd, 0 none. Even and odd
    // go with 7 data bits, none with 8.
    const Case cases[] = {
        {"EV", {9600, 24, 7, 2}, false, false},
        {"OD", {9600, 24, 7, 2}, true, false},
        {"NO", {9600, 24, 7, 2}, true, true},
        {"EV", {9600, 8, 7, 2}, true, false},
        {"NO", {9600, 0, 8, 2}, false, false},
        {"OD", {9600, 8, 7, 1}, false, false},  // stop bits do not matter
    };
    for (const Case& c : cases) {
        Station st = Station::single();
        control(st, std::string("parity unit_a ") + c.device_parity);
        auto a = st.receive("<1/PS_\r", c.sent);
        ASSERT_TRUE(a) << c.device_parity;
        bool error = a->bytes.find('?') != std::string::npos;
        EXPECT_EQ(error, c.error) << c.device_parity << " " << a->bytes;
        if (error) {
            auto blank = a->bytes.find(' ');
            ASSERT_NE(blank, std::string::npos);
            EXPECT_EQ(a->bytes[blank + 1] == ' ', c.blank_after_first_blank) << c.device_parity;
            EXPECT_EQ(a->bytes.back(), ']');
            EXPECT_EQ(a->bytes.find('U'), std::string::npos);  // still counts in the switch-unit search
            EXPECT_GT(payload(a->bytes).size(), 7u);            // a change at the wrong framing is refused
        }
        EXPECT_EQ(a->line, st.unit_a().line);  // answered with the device's own settings
    }
}

TEST(StationLine, WrongRateSilenceAndNoise) {
    Station st = Station::redundant();
    EXPECT_FALSE(st.receive("<1/ET_\r", {4800, 24, 7, 2}));
    EXPECT_FALSE(st.receive("<9/ET_\r", even9600));   // nobody there
    EXPECT_FALSE(st.receive("1/ET_\r", even9600));    // no frame start
    EXPECT_FALSE(st.receive("<x/ET_\r", even9600));
    EXPECT_FALSE(st.receive("\r", even9600));
    EXPECT_TRUE(st.receive("\xFF\xFF<01/ET_\r", even9600));  // noise before the frame, leading zero
    control(st, "silence rsu");
    EXPECT_FALSE(st.receive("<1/ET_\r", even9600));
    control(st, "revive rsu");
    EXPECT_TRUE(st.receive("<1/ET_\r", even9600));
    st.parity_visible = false;  // as on a pseudo-terminal
    control(st, "parity rsu OD");
    // The switch unit is set to odd and the frame comes as even. With parity out of sight the
    // mismatch goes unnoticed, and the answer is the plain value instead of an error.
    EXPECT_EQ(payload(ask(st, "<1/PS_\r")), "OD");
}

TEST(StationLine, NewAddressAnswersAtOnceNewRateAfterTheAnswer) {
    Station st = Station::single();
    // The echo already starts with 5, so a program that waits for an answer from address 1 would
    // not recognise it.
    EXPECT_EQ(ask(st, "<1/AS_5\r"), "\n5/AS_5\r]");
    EXPECT_FALSE(st.receive("<1/ET_\r", even9600));
    EXPECT_TRUE(st.receive("<5/ET_\r", even9600));

    auto a = st.receive("<5/BR_2400\r", even9600);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->line.baud, 9600u);  // the answer still goes out at the old rate
    EXPECT_FALSE(st.receive("<5/ET_\r", even9600));
    EXPECT_TRUE(st.receive("<5/ET_\r", {2400, 24, 7, 2}));

    a = st.receive("<5/PS_NO\r", {2400, 24, 7, 2});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->line.parity_bits, 24);
    // The change of parity brings the data bits along, from 7 to 8. The answer above still went
    // out with the old setting, as it did for the rate.
    EXPECT_EQ(st.unit_a().line, (LineSettings{2400, 0, 8, 2}));
    EXPECT_EQ(payload(ask(st, "<5/PS_\r", {2400, 0, 8, 2})), "NO");
}

TEST(StationTiming, TurnaroundAndSlowCommands) {
    Station st = Station::redundant();
    // Reading through the optional without a check is possible because this device is present and
    // the rate matches. A terminal that answers for itself takes exactly the turnaround time.
    EXPECT_EQ(st.receive("<2/ET_\r", even9600)->delay_ns, st.turnaround_ns);
    // The RSU asks its units first; a POLL_ makes it search, longer when it finds nothing.
    int64_t ident = st.receive("<1/ET_\r", even9600)->delay_ns;
    int64_t poll = st.receive("<1/POLL_A\r", even9600)->delay_ns;
    st.unit_a().silent = true;
    // The failed search must be the slowest of the three answers, yet stay below the ten seconds
    // checked at the end.
    int64_t unable = st.receive("<1/POLL_A\r", even9600)->delay_ns;
    EXPECT_GT(ident, st.turnaround_ns);
    EXPECT_GT(poll, ident);
    EXPECT_GT(unable, poll);
    EXPECT_LT(unable, 10'000'000'000);
}

TEST(StationFeed, FramesSplitAtCarriageReturns) {
    Station st = Station::redundant();
    EXPECT_TRUE(st.feed("<1/ET", even9600).empty());
    // The first two characters complete the frame held from the call before. One call can thus
    // give several answers, in the order of their frames, while "<3/E" waits for the rest.
    auto answers = st.feed("_\r<2/ET_\r<3/E", even9600);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].device, "rsu");
    EXPECT_EQ(answers[1].device, "unit_a");
    answers = st.feed("T_\r", even9600);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].device, "unit_b");
    // Endless noise without a carriage return does not grow without bound.
    EXPECT_TRUE(st.feed(std::string(5000, '\xFF'), even9600).empty());
    // The noise is still pending without a carriage return when this frame arrives. It must not
    // swallow the frame, whose start is found at the "<".
    EXPECT_EQ(st.feed("<1/ET_\r", even9600).size(), 1u);
}

TEST(StationReadings, DriftIsBoundedAndRepeatable) {
    Station one = Station::redundant(), two = Station::redundant();
    // Equal seeds must give equal readings as long as both stations get the same frames in the
    // same order, which the loop below does.
    one.seed(7);
    two.seed(7);
    bool moved = false;
    for (int i = 0; i < 200; ++i) {
        std::string r = ask(one, "<2/PACMS_\r");
        ASSERT_EQ(r, ask(two, "<2/PACMS_\r"));
        // Temperatures are sent with 50 added, so 55 hex is 85 and stands for 35 degrees. The
        // limits allow a drift of three degrees either way.
        int uct = std::stoi(payload(r).substr(0, 2), nullptr, 16) - 50;
        EXPECT_GE(uct, 32);
        EXPECT_LE(uct, 38);
        moved = moved || uct != 35;
    }
    EXPECT_TRUE(moved);
}

TEST(StationAnswers, SwitchUnitReportsTheTerminalsLineByItsCodes) {
    // The RSU's rate digits: 0 9600, 1 4800, 2 2400, 3 1200, 4 600, 5 300,
    // 6 19200; its parity digits: 0 even, 1 odd, 2 none.
    struct Case {
        const char* rate;
        const char* parity;
        char rate_digit, parity_digit;
    };
    const Case cases[] = {{"9600", "EV", '0', '0'},  {"4800", "OD", '1', '1'}, {"2400", "NO", '2', '2'},
                          {"1200", "EV", '3', '0'},  {"600", "OD", '4', '1'},  {"300", "NO", '5', '2'},
                          {"19200", "EV", '6', '0'}};
    for (const Case& c : cases) {
        Station st = steady(Station::redundant());
        control(st, std::string("rate unit_b ") + c.rate);
        control(st, std::string("parity unit_b ") + c.parity);
        // Of the ten characters, 2 to 5 are the two addresses, 6 and 7 are Unit A's rate and
        // parity digits, and 8 and 9 are Unit B's. For 2400 without parity the last two are
        // therefore 22.
        const std::string work = payload(ask(st, "<1/PACOS_\r"));
        ASSERT_EQ(work.size(), 10u) << c.rate;
        EXPECT_EQ(work[8], c.rate_digit) << c.rate;
        EXPECT_EQ(work[9], c.parity_digit) << c.parity;
        EXPECT_EQ(work.substr(6, 2), "00") << "Unit A stays at 9600 even";
    }
}

TEST(StationControl, CommandsAndTheirErrors) {
    struct Case {
        const char* command;
        bool ok;
    };
    // Names are accepted in lower case and a unit by its letter alone. What can be faulted depends
    // on the device: HPA belongs to a terminal, so the switch unit refuses it, and RST cannot be
    // made not applicable.
    const Case cases[] = {
        {"fault unit_a HPA on", true},   {"fault unit_b hpa off", true}, {"fault rsu ULA on", true},
        {"fault rsu HPA on", false},     {"fault unit_a XYZ on", false}, {"fault unit_a HPA maybe", false},
        {"fault unit_a all off", true},  {"na unit_a UL on", true},      {"na unit_a RST on", false},
        {"na rsu ULM on", true},         {"silence unit_b", true},       {"revive b", true},
        {"address rsu 9", true},         {"address rsu 0", false},       {"address rsu x", false},
        {"rate unit_a 19200", true},     {"rate unit_a 1000", false},    {"parity unit_a NO", true},
        {"parity unit_a XX", false},     {"lock rsu on", true},          {"lock rsu sometimes", false},
        {"ident unit_b 740R SW_1.10", true}, {"status", true},           {"help", true},
        {"fault nowhere HPA on", false}, {"frobnicate rsu", false},      {"fault unit_a", false},
    };
    for (const Case& c : cases) {
        Station st = Station::redundant();
        // Starts as the opposite of what is expected, so a command that left ok unset would fail
        // the check.
        bool ok = !c.ok;
        std::string text = control(st, c.command, &ok);
        EXPECT_EQ(ok, c.ok) << c.command << ": " << text;
        EXPECT_FALSE(text.empty()) << c.command;
    }
    Station st = Station::redundant();
    // The blank inside the identification belongs to it and must stay, while those at the end are
    // dropped.
    control(st, "ident unit_b 740R SW_1.10  ");
    EXPECT_EQ(st.unit_b().ident, "740R SW_1.10");
    EXPECT_TRUE(st.unit_b().has_hpv);
    control(st, "rate unit_a 19200");
    EXPECT_EQ(st.unit_a().line.baud, 19200u);
    control(st, "parity unit_a NO");
    // The new rate survives the change of parity, and the data bits go to 8 as they do with PS_NO
    // over the line.
    EXPECT_EQ(st.unit_a().line, (LineSettings{19200, 0, 8, 2}));
    EXPECT_NE(control(st, "status").find("unit_a address 2, 19200 NO"), std::string::npos);
}

TEST(StationScenario, TimedLinesCommentsAndErrors) {
    std::vector<ScenarioStep> steps;
    std::string error;
    // The lines are out of order on purpose and mix a carriage return, a blank line, extra blanks
    // and a comment after a command. None of these may end up in a step.
    ASSERT_TRUE(parse_scenario("# demo\n+45 fault unit_b HPA off\r\n\n+20   fault unit_b HPA on  # comes\n0.5 silence rsu\n",
                               steps, error));
    ASSERT_EQ(steps.size(), 3u);
    // Steps come back sorted by time. The plus sign is optional and adds nothing to the line
    // before: +20 after +45 is second 20, not 65.
    EXPECT_EQ(steps[0].at_s, 0.5);
    EXPECT_EQ(steps[0].command, "silence rsu");
    EXPECT_EQ(steps[1].at_s, 20);
    EXPECT_EQ(steps[1].command, "fault unit_b HPA on");
    EXPECT_EQ(steps[2].command, "fault unit_b HPA off");
    // In turn: a time that is no number, a time without a command, a negative time, and a sign
    // without a time. The error has to name the line.
    for (const char* bad : {"+x fault rsu ULA on\n", "+5\n", "-3 silence rsu\n", "+ silence rsu\n"}) {
        steps.clear();
        EXPECT_FALSE(parse_scenario(bad, steps, error)) << bad;
        EXPECT_NE(error.find("line 1"), std::string::npos);
    }
}

}  // namespace
}  // namespace korvan::sim
