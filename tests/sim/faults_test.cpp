// Fault status: every fault and not-applicable condition lands on the bit
// the program tests, no combination produces a character that would spoil
// the reply, and the RSU follows its units' faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/control.h"
#include "sim/station.h"

namespace korvan::sim {
namespace {

const LineSettings even9600{9600, 24, 7, 2};

struct Bit {
    const char* name;
    int ch;
    int fault;
    int na;
};

// The bits the program reads from "PACFS_" of a terminal and of the RSU.
const Bit terminal_bits[] = {
    {"RST", 0, 0x01, 0},    {"UL", 0, 0x02, 0x20},  {"DL", 0, 0x04, 0x40},  {"PS5", 1, 0x01, 0},
    {"P12", 1, 0x02, 0},    {"HPA", 1, 0x04, 0x40}, {"LNA", 2, 0x01, 0x10}, {"ULD", 2, 0x02, 0x20},
    {"UTM", 2, 0x04, 0x40}, {"DLD", 3, 0x01, 0x10}, {"DTM", 3, 0x02, 0x20}, {"ILD", 3, 0x04, 0},
    {"ITM", 4, 0x01, 0},
};
const Bit rsu_bits[] = {
    {"XVA", 0, 0x01, 0},    {"XVB", 0, 0x02, 0},    {"P05", 0, 0x04, 0},    {"P32", 1, 0x01, 0},
    {"ULA", 1, 0x02, 0x20}, {"ULB", 1, 0x04, 0x40}, {"ULS", 2, 0x01, 0x10}, {"DLA", 2, 0x02, 0x20},
    {"DLB", 2, 0x04, 0x40}, {"DLS", 3, 0x01, 0x10},
};

std::string fault_payload(Station& st, const char* address) {
    auto a = st.receive(std::string("<") + address + "/PACFS_\r", even9600);
    if (!a) return "";
    auto u = a->bytes.find('_');
    return a->bytes.substr(u + 1, a->bytes.size() - u - 3);  // before "\r]"
}

// What the program would read: faults and not-applicable conditions by name.
struct Reading {
    std::vector<std::string> faults, na;
};

template <std::size_t N>
Reading read_bits(const std::string& payload, const Bit (&bits)[N]) {
    Reading r;
    for (const Bit& b : bits) {
        int c = static_cast<unsigned char>(payload.at(b.ch));
        if (b.na && (c & b.na)) r.na.push_back(b.name);
        else if (c & b.fault) r.faults.push_back(b.name);
    }
    return r;
}

struct Device_ {
    const char* device;
    const char* address;
    bool rsu;
};

TEST(FaultStatus, EachConditionOnItsOwnBit) {
    const Device_ devices[] = {{"unit_a", "2", false}, {"rsu", "1", true}};
    for (const Device_& d : devices) {
        const Bit* begin = d.rsu ? std::begin(rsu_bits) : std::begin(terminal_bits);
        const Bit* end = d.rsu ? std::end(rsu_bits) : std::end(terminal_bits);
        for (const Bit* b = begin; b != end; ++b) {
            Station st = Station::redundant();
            ASSERT_TRUE(st.device(d.device)->set_fault(b->name, true)) << b->name;
            std::string p = fault_payload(st, d.address);
            ASSERT_EQ(p.size(), d.rsu ? 4u : 5u);
            Reading r = d.rsu ? read_bits(p, rsu_bits) : read_bits(p, terminal_bits);
            EXPECT_EQ(r.faults, std::vector<std::string>{b->name}) << d.device << " " << b->name;
            EXPECT_TRUE(r.na.empty()) << b->name;
            if (!b->na) {
                EXPECT_FALSE(st.device(d.device)->set_not_applicable(b->name, true)) << b->name;
                continue;
            }
            // Not applicable wins over a raised fault, except on the older software.
            ASSERT_TRUE(st.device(d.device)->set_not_applicable(b->name, true)) << b->name;
            r = d.rsu ? read_bits(fault_payload(st, d.address), rsu_bits)
                      : read_bits(fault_payload(st, d.address), terminal_bits);
            EXPECT_EQ(r.na, std::vector<std::string>{b->name}) << b->name;
            EXPECT_TRUE(r.faults.empty()) << b->name;
            st.device(d.device)->set_ident(d.rsu ? "RSU-743 SW_1.04" : "740R SW_1.00");
            r = d.rsu ? read_bits(fault_payload(st, d.address), rsu_bits)
                      : read_bits(fault_payload(st, d.address), terminal_bits);
            EXPECT_TRUE(r.na.empty()) << b->name;
            EXPECT_EQ(r.faults, std::vector<std::string>{b->name}) << b->name;
        }
    }
}

// Every combination of one character's conditions stays a harmless character.
TEST(FaultStatus, NoCombinationSpoilsTheReply) {
    const Device_ devices[] = {{"unit_a", "2", false}, {"rsu", "1", true}};
    for (const Device_& d : devices) {
        int chars = d.rsu ? 4 : 5;
        for (int ch = 0; ch < chars; ++ch) {
            std::vector<std::pair<std::string, bool>> conditions;  // name, is a not-applicable switch
            const Bit* begin = d.rsu ? std::begin(rsu_bits) : std::begin(terminal_bits);
            const Bit* end = d.rsu ? std::end(rsu_bits) : std::end(terminal_bits);
            for (const Bit* b = begin; b != end; ++b) {
                if (b->ch != ch) continue;
                conditions.push_back({b->name, false});
                if (b->na) conditions.push_back({b->name, true});
            }
            for (unsigned mask = 0; mask < (1u << conditions.size()); ++mask) {
                Station st = Station::redundant();
                Device& dev = *st.device(d.device);
                for (std::size_t i = 0; i < conditions.size(); ++i) {
                    if (!(mask & (1u << i))) continue;
                    if (conditions[i].second) dev.set_not_applicable(conditions[i].first, true);
                    else dev.set_fault(conditions[i].first, true);
                }
                std::string p = fault_payload(st, d.address);
                ASSERT_EQ(p.size(), std::size_t(chars));
                char c = p[ch];
                EXPECT_TRUE(c != '?' && c != ']' && c != '\r' && c != '\n' && c != 0 && (c & 0x80) == 0)
                    << d.device << " char " << ch << " mask " << mask << " gives " << int(c);
            }
        }
    }
}

// The RSU's uplink and downlink fault bits of a unit, and where its paths are.
struct SwitchView {
    bool ula, ulb, dla, dlb;
    bool ul_on_a, dl_on_a;
};

SwitchView rsu_view(Station& st) {
    Reading r = read_bits(fault_payload(st, "1"), rsu_bits);
    auto has = [&](const char* n) { return std::find(r.faults.begin(), r.faults.end(), n) != r.faults.end(); };
    std::string status = st.receive("<1/PACOS_\r", even9600)->bytes;
    int s = std::stoi(status.substr(status.find('_') + 1, 2), nullptr, 16);
    return {has("ULA"), has("ULB"), has("DLA"), has("DLB"), (s & 0x01) != 0, (s & 0x04) != 0};
}

TEST(FaultStatus, RsuFollowsItsUnitsAndSwitchesInAuto) {
    struct Case {
        std::vector<const char*> commands;
        SwitchView expected;
    };
    const Case cases[] = {
        {{}, {false, false, false, false, true, true}},
        {{"fault unit_a HPA on"}, {true, false, false, false, false, true}},
        {{"fault unit_a LNA on"}, {false, false, true, false, true, false}},
        {{"silence unit_a"}, {true, false, true, false, false, false}},
        {{"fault unit_b UL on"}, {false, true, false, false, true, true}},
        // Both units faulty: nowhere better to go.
        {{"fault unit_a ULD on", "fault unit_b UTM on"}, {true, true, false, false, true, true}},
        {{"fault rsu ULA on"}, {true, false, false, false, false, true}},
        // A fault that is not on the uplink or downlink chain leaves the switch alone.
        {{"fault unit_a PS5 on"}, {false, false, false, false, true, true}},
    };
    for (const Case& c : cases) {
        Station st = Station::redundant();
        for (const char* cmd : c.commands) {
            bool ok = false;
            control(st, cmd, &ok);
            ASSERT_TRUE(ok) << cmd;
        }
        SwitchView v = rsu_view(st);
        std::string what = c.commands.empty() ? "none" : c.commands.front();
        EXPECT_EQ(v.ula, c.expected.ula) << what;
        EXPECT_EQ(v.ulb, c.expected.ulb) << what;
        EXPECT_EQ(v.dla, c.expected.dla) << what;
        EXPECT_EQ(v.dlb, c.expected.dlb) << what;
        EXPECT_EQ(v.ul_on_a, c.expected.ul_on_a) << what;
        EXPECT_EQ(v.dl_on_a, c.expected.dl_on_a) << what;
    }
    // Manual mode keeps the path where the operator put it.
    Station st = Station::redundant();
    st.receive("<1/ULM_MAN\r", even9600);
    control(st, "fault unit_a HPA on");
    EXPECT_TRUE(rsu_view(st).ul_on_a);
    // Back to auto, the RSU moves off the faulty unit; cleared, it stays on B.
    st.receive("<1/ULM_AUTO\r", even9600);
    EXPECT_FALSE(rsu_view(st).ul_on_a);
    control(st, "fault unit_a all off");
    EXPECT_FALSE(rsu_view(st).ul_on_a);
}

}  // namespace
}  // namespace korvan::sim
