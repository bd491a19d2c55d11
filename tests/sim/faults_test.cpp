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

// What the switch unit's and the terminals' manuals say of "PACFS_": one
// fact per bit, the condition's status-screen row, the character of the
// reply and the bit in it, written down from the manuals' tables and not from
// the simulator's. Rows without a not-applicable fact have no such bit.
enum Kind { fault, not_applicable };
struct BitFact {
    bool rsu;
    int row;
    const char* name;
    Kind kind;
    int ch;
    int bit;
};
const BitFact manual_bits[] = {
    {true, 10, "XVA", fault, 0, 0x01},
    {true, 11, "XVB", fault, 0, 0x02},
    {true, 12, "P05", fault, 0, 0x04},
    {true, 13, "P32", fault, 1, 0x01},
    {true, 14, "ULA", fault, 1, 0x02},
    {true, 14, "ULA", not_applicable, 1, 0x20},
    {true, 15, "ULB", fault, 1, 0x04},
    {true, 15, "ULB", not_applicable, 1, 0x40},
    {true, 16, "ULS", fault, 2, 0x01},
    {true, 16, "ULS", not_applicable, 2, 0x10},
    {true, 17, "DLA", fault, 2, 0x02},
    {true, 17, "DLA", not_applicable, 2, 0x20},
    {true, 18, "DLB", fault, 2, 0x04},
    {true, 18, "DLB", not_applicable, 2, 0x40},
    {true, 19, "DLS", fault, 3, 0x01},
    {true, 19, "DLS", not_applicable, 3, 0x10},
    {false, 13, "RST", fault, 0, 0x01},
    {false, 14, "UL", fault, 0, 0x02},
    {false, 14, "UL", not_applicable, 0, 0x20},
    {false, 15, "DL", fault, 0, 0x04},
    {false, 15, "DL", not_applicable, 0, 0x40},
    {false, 16, "PS5", fault, 1, 0x01},
    {false, 17, "P12", fault, 1, 0x02},
    {false, 18, "HPA", fault, 1, 0x04},
    {false, 18, "HPA", not_applicable, 1, 0x40},
    {false, 19, "LNA", fault, 2, 0x01},
    {false, 19, "LNA", not_applicable, 2, 0x10},
    {false, 20, "ULD", fault, 2, 0x02},
    {false, 20, "ULD", not_applicable, 2, 0x20},
    {false, 21, "UTM", fault, 2, 0x04},
    {false, 21, "UTM", not_applicable, 2, 0x40},
    {false, 22, "DLD", fault, 3, 0x01},
    {false, 22, "DLD", not_applicable, 3, 0x10},
    {false, 23, "DTM", fault, 3, 0x02},
    {false, 23, "DTM", not_applicable, 3, 0x20},
    {false, 24, "ILD", fault, 3, 0x04},
    {false, 25, "ITM", fault, 4, 0x01},
};

// One condition as the program reads it: its fault bit and its
// not-applicable bit (0 for none) in character `ch`.
struct Bit {
    std::string name;
    int row;
    int ch;
    int fault;
    int na;
};

// The conditions of the RSU or of a terminal, in row order.
std::vector<Bit> bits_of(bool rsu) {
    std::vector<Bit> bits;
    for (const BitFact& f : manual_bits) {
        if (f.rsu != rsu) continue;
        if (bits.empty() || bits.back().name != f.name) bits.push_back({f.name, f.row, f.ch, 0, 0});
        (f.kind == fault ? bits.back().fault : bits.back().na) = f.bit;
    }
    return bits;
}
// Every bit the manual gives in character `ch`.
int manual_mask(bool rsu, int ch) {
    int mask = 0;
    for (const BitFact& f : manual_bits)
        if (f.rsu == rsu && f.ch == ch) mask |= f.bit;
    return mask;
}
const std::vector<Bit> terminal_bits = bits_of(false);
const std::vector<Bit> rsu_bits = bits_of(true);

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

Reading read_bits(const std::string& payload, const std::vector<Bit>& bits) {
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
        const std::string quiet = [&] {
            Station st = Station::redundant();
            return fault_payload(st, d.address);
        }();
        for (const Bit& b : d.rsu ? rsu_bits : terminal_bits) {
            Station st = Station::redundant();
            ASSERT_TRUE(st.device(d.device)->set_fault(b.name, true)) << b.name;
            std::string p = fault_payload(st, d.address);
            ASSERT_EQ(p.size(), d.rsu ? 4u : 5u);
            // Of the bits the manual gives, the condition sets its own alone
            // (the others of a character only keep it harmless).
            ASSERT_EQ(quiet.size(), p.size());
            for (std::size_t i = 0; i < p.size(); ++i)
                EXPECT_EQ((p[i] ^ quiet[i]) & manual_mask(d.rsu, int(i)), int(i) == b.ch ? b.fault : 0)
                    << d.device << " " << b.name << " (row " << b.row << ") character " << i;
            Reading r = d.rsu ? read_bits(p, rsu_bits) : read_bits(p, terminal_bits);
            EXPECT_EQ(r.faults, std::vector<std::string>{b.name}) << d.device << " " << b.name;
            EXPECT_TRUE(r.na.empty()) << b.name;
            if (!b.na) {
                EXPECT_FALSE(st.device(d.device)->set_not_applicable(b.name, true)) << b.name;
                continue;
            }
            // Not applicable wins over a raised fault, except on the older software.
            ASSERT_TRUE(st.device(d.device)->set_not_applicable(b.name, true)) << b.name;
            r = d.rsu ? read_bits(fault_payload(st, d.address), rsu_bits)
                      : read_bits(fault_payload(st, d.address), terminal_bits);
            EXPECT_EQ(r.na, std::vector<std::string>{b.name}) << b.name;
            EXPECT_TRUE(r.faults.empty()) << b.name;
            st.device(d.device)->set_ident(d.rsu ? "RSU-743 SW_1.04" : "740R SW_1.00");
            r = d.rsu ? read_bits(fault_payload(st, d.address), rsu_bits)
                      : read_bits(fault_payload(st, d.address), terminal_bits);
            EXPECT_TRUE(r.na.empty()) << b.name;
            EXPECT_EQ(r.faults, std::vector<std::string>{b.name}) << b.name;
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
            for (const Bit& b : d.rsu ? rsu_bits : terminal_bits) {
                if (b.ch != ch) continue;
                conditions.push_back({b.name, false});
                if (b.na) conditions.push_back({b.name, true});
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
