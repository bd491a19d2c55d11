// The device models. One table of commands per kind of device; most
// commands are settings that answer their held value when asked without a
// value and take a new one otherwise, the rest have layouts of their own.
#include "sim/station.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

namespace korvan::sim {

namespace {

constexpr int64_t ms = 1'000'000;
// The RSU asks both terminals before it answers its identification.
constexpr int64_t rsu_ident_delay_ns = 200 * ms;
// Reading out three pre-selects takes the terminal a while.
constexpr int64_t preselect_delay_ns = 100 * ms;
// The RSU searches for a terminal on its own link when told to poll it.
constexpr int64_t poll_found_delay_ns = 1500 * ms;
constexpr int64_t poll_unable_delay_ns = 3000 * ms;

const char* const refused_locked = "LOCKED OUT";
const char* const refused_range = "OUT OF RANGE";

// One fault condition in a fault-status character: its fault bit and, where
// the device can report it so, its not-applicable bit.
struct FaultBit {
    const char* name;
    int ch;
    int fault;
    int na;
};

constexpr FaultBit terminal_fault_bits[] = {
    {"RST", 0, 0x01, 0},    {"UL", 0, 0x02, 0x20},  {"DL", 0, 0x04, 0x40},  {"PS5", 1, 0x01, 0},
    {"P12", 1, 0x02, 0},    {"HPA", 1, 0x04, 0x40}, {"LNA", 2, 0x01, 0x10}, {"ULD", 2, 0x02, 0x20},
    {"UTM", 2, 0x04, 0x40}, {"DLD", 3, 0x01, 0x10}, {"DTM", 3, 0x02, 0x20}, {"ILD", 3, 0x04, 0},
    {"ITM", 4, 0x01, 0},
};
constexpr int terminal_fault_chars = 5;

constexpr FaultBit rsu_fault_bits[] = {
    {"XVA", 0, 0x01, 0},    {"XVB", 0, 0x02, 0},    {"P05", 0, 0x04, 0},    {"P32", 1, 0x01, 0},
    {"ULA", 1, 0x02, 0x20}, {"ULB", 1, 0x04, 0x40}, {"ULS", 2, 0x01, 0x10}, {"DLA", 2, 0x02, 0x20},
    {"DLB", 2, 0x04, 0x40}, {"DLS", 3, 0x01, 0x10},
};
constexpr int rsu_fault_chars = 4;

std::span<const FaultBit> fault_bits(const Device& d) {
    if (d.is_rsu()) return rsu_fault_bits;
    return terminal_fault_bits;
}

// Operating and monitor values that can be reported as not applicable.
constexpr const char* terminal_na_values[] = {"UCF", "DCF", "UCA", "DCA", "RF",  "UCT",
                                              "DCT", "HPT", "TUV", "TDV", "TIV", "HPV"};
constexpr const char* rsu_na_values[] = {"ULS", "ULM", "DLS", "DLM"};

// RSU software that reports no not-applicable bits.
constexpr const char* old_rsu_versions[] = {"743 SW_1.06",  "743 SW_1.05",  "743 SW_1.04",
                                            "743 SW_1.03",  "743 SW_1.02",  "743 SW_1.01",
                                            "743R SW_1.01", "743R SW_1.00", "743R SW_1.02"};

// Which terminal faults the RSU sees as an uplink or a downlink fault of that unit.
constexpr const char* uplink_chain[] = {"UL", "HPA", "ULD", "UTM"};
constexpr const char* downlink_chain[] = {"DL", "LNA", "DLD", "DTM"};

// Frequency bands in tenths of a MHz: 255 steps of 2.5 MHz from the base.
constexpr int32_t freq_step = 25;
constexpr int32_t ucf_base_c = 58450, ucf_base_ku = 140000;
constexpr int32_t dcf_base_c = 36200, dcf_base_ku = 117000;
constexpr int max_code = 254;  // 255 (FF) means not applicable

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

template <class List>
bool listed(const List& list, std::string_view name) {
    return std::any_of(std::begin(list), std::end(list), [&](const auto& e) { return name == e; });
}

bool set_member(std::vector<std::string>& set, std::string_view name, bool on) {
    auto it = std::find(set.begin(), set.end(), name);
    if (on && it == set.end()) set.emplace_back(name);
    if (!on && it != set.end()) set.erase(it);
    return true;
}

// A whole number made of digits only; false for anything else.
bool parse_uint(std::string_view text, long& out) {
    if (text.empty() || text.size() > 9) return false;
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

// A decimal number with at most one significant decimal ("6250", "6250.5") in tenths.
bool parse_tenths(std::string_view text, long& tenths) {
    auto dot = text.find('.');
    long whole = 0, frac = 0;
    if (!parse_uint(text.substr(0, dot), whole)) return false;
    if (dot != std::string_view::npos) {
        std::string_view f = text.substr(dot + 1);
        if (f.empty()) return false;
        if (!parse_uint(f.substr(0, 1), frac)) return false;
        long rest = 0;
        if (f.size() > 1 && !parse_uint(f.substr(1), rest)) return false;
    }
    tenths = whole * 10 + frac;
    return true;
}

std::string tenths_text(long tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string hex_pair(int v) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(v >> 4) & 0xF], digits[v & 0xF]};
}

// The seven rates the equipment runs at, by the code the RSU reports a
// terminal's rate with. The simulator keeps its own list: it is the
// equipment, not the program.
constexpr uint32_t rates_by_code[7] = {9600, 4800, 2400, 1200, 600, 300, 19200};

int rate_code_of(long baud) {
    for (int code = 0; code < 7; ++code)
        if (rates_by_code[code] == baud) return code;
    return -1;
}

// The RSU reports a terminal's rate by its rate code.
int rate_code(uint32_t baud) { return std::max(rate_code_of(baud), 0); }

int parity_code(int parity_bits) { return parity_bits == 24 ? 0 : parity_bits == 8 ? 1 : 2; }

// The code whose reading v * k / 100 (tenths, truncated) is nearest the value.
int scaled_code(double value, int k) {
    long tenths = std::lround(value * 10);
    int best = 0;
    for (int v = 1; v <= max_code; ++v)
        if (std::labs(v * k / 100 - tenths) < std::labs(best * k / 100 - tenths)) best = v;
    return best;
}

int temperature_code(double degrees) { return std::clamp(int(std::lround(degrees)) + 50, 0, max_code); }

// A bit-field character: the reported bits plus a choice of the bits no
// condition uses, so that the character is printable where it can be and
// never one that ends or spoils a reply ("?", "]", CR, LF, NUL).
char bit_char(int used, int bits) {
    auto fine = [](int c) { return c != '?' && c != ']' && c != '\r' && c != '\n' && c != 0 && c != 0x7F; };
    int spare = 0x7F & ~used;
    int fallback = -1;
    for (int s = spare;; s = (s - 1) & spare) {
        int c = bits | s;
        if (fine(c) && c >= 0x20) return char(c);
        if (fine(c) && fallback < 0) fallback = c;
        if (s == 0) break;
    }
    return char(fallback);
}

}  // namespace

// ---------------------------------------------------------------- values

bool parse_rate(std::string_view text, long& baud) {
    return parse_uint(text, baud) && rate_code_of(baud) >= 0;
}

bool parse_address(std::string_view text, long& address) {
    return parse_uint(text, address) && address >= 1 && address <= 255;
}

const char* parity_text(int parity_bits) {
    static const char* const texts[] = {"EV", "OD", "NO"};
    return texts[parity_code(parity_bits)];
}

// ---------------------------------------------------------------- Device

bool Device::has_fault(std::string_view fault) const { return listed(faults, fault); }

bool Device::is_not_applicable(std::string_view condition) const { return listed(not_applicable, condition); }

bool Device::ku_band() const { return !is_rsu() && contains(ident, "K"); }

bool Device::old_software() const {
    if (is_rsu()) return std::any_of(std::begin(old_rsu_versions), std::end(old_rsu_versions),
                                     [&](const char* v) { return contains(ident, v); });
    return contains(ident, "2.03") || contains(ident, "740R SW_1.00");
}

// The identification decides the terminal's band and options: the 2.03
// software has neither RSW, LFE, LPE, XFE nor CLNA; the "740R SW_1.00" lacks
// XFE and CLNA; the newer 740R measures its HPA voltage.
void Device::set_ident(std::string_view text) {
    bool was_ku = ku_band();
    ident = text;
    if (is_rsu()) return;
    bool old = old_software();
    bool v203 = contains(ident, "2.03");
    has_rsw = has_lfe = has_lpe = !v203;
    has_xfe = has_clna = !old;
    has_hpv = contains(ident, "740R") && !old;
    if (ku_band() != was_ku) {
        int32_t up = ku_band() ? ucf_base_ku - ucf_base_c : ucf_base_c - ucf_base_ku;
        int32_t down = ku_band() ? dcf_base_ku - dcf_base_c : dcf_base_c - dcf_base_ku;
        ucf += up;
        dcf += down;
        for (Preselect& p : preselects) {
            p.ucf += up;
            p.dcf += down;
        }
    }
    if (old) {  // whole dB only
        auto whole = [](int& t) { t = (t + 5) / 10 * 10; };
        whole(uca);
        whole(dca);
        for (Preselect& p : preselects) {
            whole(p.uca);
            whole(p.dca);
        }
    }
}

bool Device::set_parity(std::string_view value) {
    switch (value.empty() ? 0 : value[0]) {
    case 'E': line.parity_bits = 24, line.data_bits = 7; return true;
    case 'O': line.parity_bits = 8, line.data_bits = 7; return true;
    case 'N': line.parity_bits = 0, line.data_bits = 8; return true;
    default: return false;
    }
}

bool Device::set_fault(std::string_view fault, bool on) {
    const auto bits = fault_bits(*this);
    bool known = std::any_of(bits.begin(), bits.end(), [&](const FaultBit& f) { return fault == f.name; });
    return known && set_member(faults, fault, on);
}

bool Device::set_not_applicable(std::string_view condition, bool on) {
    auto with_na = [&](const FaultBit& f) { return f.na && condition == f.name; };
    const auto bits = fault_bits(*this);
    bool known = (is_rsu() ? listed(rsu_na_values, condition) : listed(terminal_na_values, condition)) ||
                 std::any_of(bits.begin(), bits.end(), with_na);
    return known && set_member(not_applicable, condition, on);
}

// ---------------------------------------------------------------- the answers

namespace {

// One command being answered.
struct Request {
    Station& station;
    Device& device;
    std::string_view word;   // the command word with its "_"
    std::string_view value;  // what follows the "_"
    int64_t extra_delay_ns = 0;
};

std::string reply(const Device& d, std::string_view word, std::string_view payload) {
    return "\n" + std::to_string(d.address) + "/" + std::string(word) + std::string(payload) + "\r]";
}

std::string reply(const Request& r, std::string_view payload) { return reply(r.device, r.word, payload); }

std::string unknown_command(const Request& r) { return reply(r, "?1 UNKNOWN COMMAND"); }
std::string option_missing(const Request& r) { return reply(r, "?5 OPTION NOT INSTALLED"); }

// ---- shows and takes of the settings ----

std::string show_freq(int32_t tenths) { return tenths_text(tenths); }

std::string show_att(const Device& d, int tenths) {
    return d.old_software() ? std::to_string(tenths / 10) : tenths_text(tenths);
}

// A frequency inside the band, put on the 2.5 MHz grid of the synthesiser.
bool take_freq(std::string_view text, int32_t base, int32_t& out) {
    long t = 0;
    if (!parse_tenths(text, t)) return false;
    if (t < base || t > base + max_code * freq_step) return false;
    long steps = std::lround(double(t - base) / freq_step);
    out = int32_t(base + steps * freq_step);
    return true;
}

bool take_att(const Device& d, std::string_view text, int& out) {
    long t = 0;
    if (!parse_tenths(text, t)) return false;
    if (d.old_software()) t = (t + 5) / 10 * 10;
    if (t > (d.old_software() ? 250 : max_code)) return false;
    out = int(t);
    return true;
}

int32_t ucf_base(const Device& d) { return d.ku_band() ? ucf_base_ku : ucf_base_c; }
int32_t dcf_base(const Device& d) { return d.ku_band() ? dcf_base_ku : dcf_base_c; }

// An address is free when no other device of the station holds it.
bool take_address(Request& r, Device& target) {
    long a = 0;
    if (!parse_address(r.value, a)) return false;
    for (const Device& other : r.station.devices())
        if (&other != &target && other.address == a) return false;
    target.address = int(a);
    return true;
}

bool take_choice(std::string_view value, std::string_view yes, std::string_view no, bool& out) {
    if (value == yes || value == no) {
        out = value == yes;
        return true;
    }
    return false;
}

std::string show_rf(const Device& d) {
    if (d.is_not_applicable("RF")) return "N/A";
    return d.rf == Rf::on ? "ON" : d.rf == Rf::warming ? "WRM" : "OFF";
}

bool take_rf(Request& r) {
    if (r.device.is_not_applicable("RF")) return false;
    if (r.value == "ON") r.device.rf = Rf::on;
    else if (r.value == "OFF") r.device.rf = Rf::off;
    else if (r.value == "WRM") r.device.rf = Rf::warming;
    else return false;
    return true;
}

bool take_baud(Request& r) {
    long b = 0;
    if (!parse_rate(r.value, b)) return false;
    r.device.line.baud = uint32_t(b);
    return true;
}

bool take_parity(Request& r) { return r.device.set_parity(r.value); }

bool take_lock(Request& r) {
    switch (r.value.empty() ? 0 : r.value[0]) {
    case 'L': r.device.locked = true; return true;
    case 'E': r.device.locked = false; return true;
    default: return false;
    }
}

// A manual change of an operating value leaves the pre-select in use.
bool take_operating(Request& r, bool ok) {
    if (ok) r.device.sel = 0;
    return ok;
}

// The channel digit of PGM_, CPGM_ and SEL_: 1 to 3, else 0.
int channel_of(std::string_view value) { return value.size() == 1 && value[0] >= '1' && value[0] <= '3' ? value[0] - '0' : 0; }

// ---- the RSU's switching ----

bool unit_chain_fault(const Station& st, bool unit_a, const char* const (&chain)[4]) {
    for (const Device& d : st.devices())
        if (!d.is_rsu() && (d.name == "unit_a") == unit_a)
            return d.silent || std::any_of(std::begin(chain), std::end(chain),
                                           [&](const char* f) { return d.has_fault(f); });
    return false;
}

// The RSU's view of a fault: raised on the RSU itself or, for the uplink
// and downlink faults of a unit, seen in that unit (or the unit silent).
bool rsu_fault(const Station& st, const Device& rsu, std::string_view name) {
    if (rsu.has_fault(name)) return true;
    if (name == "ULA") return unit_chain_fault(st, true, uplink_chain);
    if (name == "ULB") return unit_chain_fault(st, false, uplink_chain);
    if (name == "DLA") return unit_chain_fault(st, true, downlink_chain);
    if (name == "DLB") return unit_chain_fault(st, false, downlink_chain);
    return false;
}

// In automatic mode a path moves to the other unit when its unit has a
// fault and the other has none.
void update_switching(Request& r) {
    Device& rsu = r.device;
    auto follow = [&](bool automatic, bool& on_a, const char* fault_a, const char* fault_b) {
        bool fa = rsu_fault(r.station, rsu, fault_a), fb = rsu_fault(r.station, rsu, fault_b);
        if (automatic && on_a && fa && !fb) on_a = false;
        else if (automatic && !on_a && fb && !fa) on_a = true;
    };
    follow(rsu.ul_auto, rsu.ul_on_a, "ULA", "ULB");
    follow(rsu.dl_auto, rsu.dl_on_a, "DLA", "DLB");
}

Device* unit(Station& st, char which) { return st.device(which == 'A' ? "unit_a" : "unit_b"); }

// ---- commands with layouts of their own ----

std::string fault_status(const Request& r, const FaultBit* bits, int count, int chars) {
    int used[terminal_fault_chars] = {};
    int set[terminal_fault_chars] = {};
    bool report_na = !r.device.old_software();
    for (int i = 0; i < count; ++i) {
        const FaultBit& f = bits[i];
        used[f.ch] |= f.fault | f.na;
        bool fault = r.device.is_rsu() ? rsu_fault(r.station, r.device, f.name) : r.device.has_fault(f.name);
        if (f.na && report_na && r.device.is_not_applicable(f.name)) set[f.ch] |= f.na;
        else if (fault) set[f.ch] |= f.fault;
    }
    std::string payload;
    for (int c = 0; c < chars; ++c) payload += bit_char(used[c], set[c]);
    return reply(r, payload);
}

std::string rsu_ident(Request& r) {
    r.extra_delay_ns = rsu_ident_delay_ns;
    auto unit_ident = [&](char which) {
        const Device* u = unit(r.station, which);
        return u && !u->silent ? u->ident : std::string("NONE");
    };
    return reply(r, "RSU - " + r.device.ident + "\rUNIT A - " + unit_ident('A') + "\rUNIT B - " + unit_ident('B'));
}

std::string rsu_operating(Request& r) {
    const Device& d = r.device;
    int s = (d.ul_on_a ? 0x01 : 0) | (d.ul_auto ? 0x02 : 0) | (d.dl_on_a ? 0x04 : 0) | (d.dl_auto ? 0x08 : 0);
    for (int i = 0; i < 4; ++i)
        if (d.is_not_applicable(rsu_na_values[i])) s |= 0x10 << i;
    const Device* a = unit(r.station, 'A');
    const Device* b = unit(r.station, 'B');
    return reply(r, hex_pair(s) + hex_pair(a->address) + hex_pair(b->address) +
                        std::to_string(rate_code(a->line.baud)) + std::to_string(parity_code(a->line.parity_bits)) +
                        std::to_string(rate_code(b->line.baud)) + std::to_string(parity_code(b->line.parity_bits)));
}

// Monitored values wander around their nominal values: a bounded random
// walk from the station's seeded generator, one step per reading.
double drifted(Station& st, double& offset, double step, double limit) {
    if (st.steady_readings) return 0;
    offset = std::clamp(offset + step * st.random_unit(), -limit, limit);
    return offset;
}

std::string rsu_monitor(Request& r) {
    Device& d = r.device;
    double* o = d.drift;
    return reply(r, hex_pair(scaled_code(d.xva + drifted(r.station, o[0], 0.05, 0.3), 69)) +
                        hex_pair(scaled_code(d.xvb + drifted(r.station, o[1], 0.05, 0.3), 69)) +
                        hex_pair(scaled_code(d.v5 + drifted(r.station, o[2], 0.02, 0.1), 39)) +
                        hex_pair(scaled_code(d.v32 + drifted(r.station, o[3], 0.1, 0.6), 213)));
}

std::string terminal_operating(Request& r) {
    const Device& d = r.device;
    auto code = [&](const char* name, int v) { return hex_pair(d.is_not_applicable(name) ? 255 : v); };
    static const char rf_digit[] = {'0', '2', '4'};  // off, warming, on
    static const char sel_digit[] = {'0', '2', '4', '8'};
    return reply(r, code("UCF", (d.ucf - ucf_base(d)) / freq_step) + code("DCF", (d.dcf - dcf_base(d)) / freq_step) +
                        code("UCA", d.old_software() ? d.uca / 10 : d.uca) +
                        code("DCA", d.old_software() ? d.dca / 10 : d.dca) +
                        (d.is_not_applicable("RF") ? '8' : rf_digit[int(d.rf)]) + sel_digit[std::clamp(d.sel, 0, 3)]);
}

std::string terminal_monitor(Request& r) {
    Device& d = r.device;
    double* o = d.drift;
    auto pair = [&](const char* name, int v) { return hex_pair(d.is_not_applicable(name) ? 255 : v); };
    std::string p = pair("UCT", temperature_code(d.uct + drifted(r.station, o[0], 0.5, 3))) +
                    pair("DCT", temperature_code(d.dct + drifted(r.station, o[1], 0.5, 3))) +
                    pair("HPT", temperature_code(d.hpt + drifted(r.station, o[2], 0.5, 4))) +
                    pair("TUV", scaled_code(d.tuv + drifted(r.station, o[3], 0.05, 0.3), 48)) +
                    pair("TDV", scaled_code(d.tdv + drifted(r.station, o[4], 0.05, 0.3), 48)) +
                    pair("TIV", scaled_code(d.tiv + drifted(r.station, o[5], 0.05, 0.3), 48));
    if (d.has_hpv) p += pair("HPV", scaled_code(d.hpv + drifted(r.station, o[6], 0.1, 0.5), 69));
    return reply(r, p);
}

std::string preselect_listing(const Request& r) {
    const Device& d = r.device;
    std::string text = "\n" + std::to_string(d.address) + "/SEL_";
    for (int k = 0; k < 3; ++k) {
        const Preselect& p = d.preselects[k];
        text += "\r " + std::to_string(k + 1) + " ";
        if (!p.programmed) text += "None";
        else text += "UCF=" + show_freq(p.ucf) + "\rDCF=" + show_freq(p.dcf) + "\rUCA=" + show_att(d, p.uca) +
                     "\rDCA=" + show_att(d, p.dca);
    }
    return text + "\r]";
}

std::string programmed_listing(const Device& d) {
    std::string text = "\nPGM_";
    for (int k = 0; k < 3; ++k) text += (k ? " " : "") + std::to_string(k + 1) + (d.preselects[k].programmed ? " PROG" : " NONE");
    return text + "\r]";
}

// ---- the command tables ----

struct Command {
    const char* word;
    std::string (*show)(const Request&) = nullptr;  // the held value of a setting
    bool (*take)(Request&) = nullptr;               // takes a new value; false when out of range
    std::string (*special)(Request&) = nullptr;     // a command with a layout of its own
    bool Device::*fitted = nullptr;                 // the option the command needs
    bool while_locked = false;                      // a change the lock does not refuse
    // A setting that is one of two texts, held in a flag, and may be reported
    // not applicable under the name `na`.
    bool Device::*choice = nullptr;
    const char* yes = nullptr;
    const char* no = nullptr;
    const char* na = nullptr;
};

std::string show_setting(const Request& r, const Command& c) {
    if (!c.choice) return c.show(r);
    if (c.na && r.device.is_not_applicable(c.na)) return "N/A";
    return r.device.*c.choice ? c.yes : c.no;
}

bool take_setting(Request& r, const Command& c) {
    if (!c.choice) return c.take(r);
    return !(c.na && r.device.is_not_applicable(c.na)) && take_choice(r.value, c.yes, c.no, r.device.*c.choice);
}

// A setting: asked without a value it answers what it holds; with one it
// takes it (unless locked or out of range) and answers what it now holds.
std::string setting(Request& r, const Command& c) {
    if (!r.value.empty()) {
        if (r.device.locked && !c.while_locked) return reply(r, refused_locked);
        if (!take_setting(r, c)) return reply(r, refused_range);
    }
    return reply(r, show_setting(r, c));
}

// A change that is done rather than held (PGM_n, CPGM_n, CLNA_): refused
// while locked or when `act` fails, else answered with `payload`.
std::string action(Request& r, bool (*act)(Request&), std::string_view payload) {
    if (r.device.locked) return reply(r, refused_locked);
    if (!act(r)) return reply(r, refused_range);
    return reply(r, payload);
}

std::string show_address(const Request& r) { return std::to_string(r.device.address); }
std::string show_baud(const Request& r) { return std::to_string(r.device.line.baud); }
std::string show_parity(const Request& r) { return parity_text(r.device.line.parity_bits); }
std::string show_lock(const Request& r) { return r.device.locked ? "LK" : "EN"; }
bool take_own_address(Request& r) { return take_address(r, r.device); }

std::string poll_unit(Request& r) {
    Device* u = r.value == "A" || r.value == "B" ? unit(r.station, r.value[0]) : nullptr;
    if (!u) return unknown_command(r);
    std::string head(r.value);
    if (u->silent) {
        r.extra_delay_ns = poll_unable_delay_ns;
        return reply(r, head + "\rUnable to reach Unit " + head);
    }
    r.extra_delay_ns = poll_found_delay_ns;
    Request of_unit{r.station, *u, r.word, r.value};
    return reply(r, head + "\rAddress = " + show_address(of_unit) + "\rBaud Rate = " + show_baud(of_unit) +
                        "\rParity = " + show_parity(of_unit));
}

// ASA_ and ASB_: the RSU sets a unit's address over its own link to it.
template <char which>
std::string show_unit_address(const Request& r) {
    return std::to_string(unit(r.station, which)->address);
}
template <char which>
bool take_unit_address(Request& r) {
    return take_address(r, *unit(r.station, which));
}

std::string rsu_fault_status(Request& r) {
    return fault_status(r, rsu_fault_bits, int(std::size(rsu_fault_bits)), rsu_fault_chars);
}

const Command rsu_commands[] = {
    {.word = "ET_", .special = rsu_ident},
    {.word = "PACOS_", .special = rsu_operating},
    {.word = "PACMS_", .special = rsu_monitor},
    {.word = "PACFS_", .special = rsu_fault_status},
    {.word = "POLL_", .special = poll_unit},
    {.word = "ULS_", .choice = &Device::ul_on_a, .yes = "A", .no = "B", .na = "ULS"},
    {.word = "ULM_", .choice = &Device::ul_auto, .yes = "AUTO", .no = "MAN", .na = "ULM"},
    {.word = "DLS_", .choice = &Device::dl_on_a, .yes = "A", .no = "B", .na = "DLS"},
    {.word = "DLM_", .choice = &Device::dl_auto, .yes = "AUTO", .no = "MAN", .na = "DLM"},
    {.word = "ASA_", .show = show_unit_address<'A'>, .take = take_unit_address<'A'>},
    {.word = "ASB_", .show = show_unit_address<'B'>, .take = take_unit_address<'B'>},
    {.word = "ASR_", .show = show_address, .take = take_own_address},
    {.word = "BR_", .show = show_baud, .take = take_baud},
    {.word = "PS_", .show = show_parity, .take = take_parity},
    {.word = "LM_", .show = show_lock, .take = take_lock, .while_locked = true},
};

// Selecting a programmed pre-select loads its settings.
bool take_sel(Request& r) {
    int k = channel_of(r.value);
    if (!k || !r.device.preselects[k - 1].programmed) return false;
    const Preselect& p = r.device.preselects[k - 1];
    r.device.ucf = p.ucf;
    r.device.dcf = p.dcf;
    r.device.uca = p.uca;
    r.device.dca = p.dca;
    r.device.sel = k;
    return true;
}

std::string show_sel(const Request& r) { return r.device.sel ? std::to_string(r.device.sel) : "NONE"; }

std::string preselect_command(Request& r) {
    static const Command select{.word = "SEL_", .show = show_sel, .take = take_sel};
    if (!r.value.empty()) return setting(r, select);
    r.extra_delay_ns = preselect_delay_ns;  // the terminal reads its three stored channels
    return preselect_listing(r);
}

bool program_channel(Request& r) {
    int k = channel_of(r.value);
    if (!k) return false;
    r.device.preselects[k - 1] = {true, r.device.ucf, r.device.dcf, r.device.uca, r.device.dca};
    r.device.sel = k;
    return true;
}

bool clear_channel(Request& r) {
    int k = channel_of(r.value);
    if (!k) return false;
    r.device.preselects[k - 1].programmed = false;
    if (r.device.sel == k) r.device.sel = 0;
    return true;
}

std::string terminal_ident(Request& r) { return reply(r, r.device.ident); }

std::string terminal_fault_status(Request& r) {
    return fault_status(r, terminal_fault_bits, int(std::size(terminal_fault_bits)), terminal_fault_chars);
}

std::string programmed_command(Request& r) {
    return r.value.empty() ? programmed_listing(r.device) : action(r, program_channel, r.value);
}

std::string clear_command(Request& r) { return action(r, clear_channel, r.value); }

std::string calibrate_lna(Request& r) {
    return action(r, [](Request&) { return true; }, "OK");
}

// An operating value that may be not applicable: "N/A" is what it shows then,
// and it takes no change.
bool applicable(const Request& r, const char* name) { return !r.device.is_not_applicable(name); }

std::string show_ucf(const Request& r) { return applicable(r, "UCF") ? show_freq(r.device.ucf) : "N/A"; }
std::string show_dcf(const Request& r) { return applicable(r, "DCF") ? show_freq(r.device.dcf) : "N/A"; }
std::string show_uca(const Request& r) { return applicable(r, "UCA") ? show_att(r.device, r.device.uca) : "N/A"; }
std::string show_dca(const Request& r) { return applicable(r, "DCA") ? show_att(r.device, r.device.dca) : "N/A"; }

bool take_ucf(Request& r) {
    bool ok = applicable(r, "UCF") && take_freq(r.value, ucf_base(r.device), r.device.ucf);
    if (ok) r.device.rf = Rf::off;  // the transmitter goes off while the up-converter retunes
    return take_operating(r, ok);
}
bool take_dcf(Request& r) {
    return take_operating(r, applicable(r, "DCF") && take_freq(r.value, dcf_base(r.device), r.device.dcf));
}
bool take_uca(Request& r) {
    return take_operating(r, applicable(r, "UCA") && take_att(r.device, r.value, r.device.uca));
}
bool take_dca(Request& r) {
    return take_operating(r, applicable(r, "DCA") && take_att(r.device, r.value, r.device.dca));
}

std::string show_rfj(const Request& r) { return std::to_string(r.device.rfj); }
bool take_rfj(Request& r) {
    long v = 0;
    if (!parse_uint(r.value, v) || v > 255) return false;
    r.device.rfj = int(v);
    return true;
}

const Command terminal_commands[] = {
    {.word = "ET_", .special = terminal_ident},
    {.word = "PACOS_", .special = terminal_operating},
    {.word = "PACMS_", .special = terminal_monitor},
    {.word = "PACFS_", .special = terminal_fault_status},
    {.word = "SEL_", .special = preselect_command},
    {.word = "PGM_", .special = programmed_command},
    {.word = "CPGM_", .special = clear_command},
    {.word = "UCF_", .show = show_ucf, .take = take_ucf},
    {.word = "DCF_", .show = show_dcf, .take = take_dcf},
    {.word = "UCA_", .show = show_uca, .take = take_uca},
    {.word = "DCA_", .show = show_dca, .take = take_dca},
    {.word = "RF_", .show = [](const Request& r) { return show_rf(r.device); }, .take = take_rf},
    {.word = "AS_", .show = show_address, .take = take_own_address},
    {.word = "BR_", .show = show_baud, .take = take_baud},
    {.word = "PS_", .show = show_parity, .take = take_parity},
    {.word = "LM_", .show = show_lock, .take = take_lock, .while_locked = true},
    {.word = "RFJ_", .show = show_rfj, .take = take_rfj},
    {.word = "RSW_", .fitted = &Device::has_rsw, .choice = &Device::rsw_indep, .yes = "INDEP", .no = "DEP"},
    {.word = "LFE_", .fitted = &Device::has_lfe, .choice = &Device::lfe, .yes = "ON", .no = "OFF"},
    {.word = "LPE_", .fitted = &Device::has_lpe, .choice = &Device::lpe, .yes = "ON", .no = "OFF"},
    {.word = "XFE_", .fitted = &Device::has_xfe, .choice = &Device::xfe, .yes = "ON", .no = "OFF"},
    {.word = "CLNA_", .special = calibrate_lna, .fitted = &Device::has_clna},
};

template <std::size_t N>
std::string answer_from(const Command (&table)[N], Request& r) {
    for (const Command& c : table) {
        if (r.word != c.word) continue;
        if (c.fitted && !(r.device.*c.fitted)) return option_missing(r);
        return c.special ? c.special(r) : setting(r, c);
    }
    return unknown_command(r);
}

// "<" address "/" text: the address and the text up to the carriage return.
bool parse_frame(std::string_view frame, long& address, std::string_view& text) {
    auto lt = frame.find('<');
    if (lt == std::string_view::npos) return false;
    frame.remove_prefix(lt + 1);
    auto slash = frame.find('/');
    if (slash == std::string_view::npos || !parse_uint(frame.substr(0, slash), address)) return false;
    text = frame.substr(slash + 1);
    text = text.substr(0, text.find('\r'));
    return true;
}

}  // namespace

// ---------------------------------------------------------------- Station

double Station::random_unit() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 7;
    rng_ ^= rng_ << 17;
    return double(rng_ >> 11) / double(1ULL << 53) * 2 - 1;
}

namespace {

Device make_terminal(const char* name, int address) {
    Device d;
    d.kind = Kind::terminal;
    d.name = name;
    d.address = address;
    d.preselects[0] = {true, 62500, 40000, 100, 50};
    d.preselects[1] = {true, 60000, 37500, 80, 40};
    d.set_ident("MVX-740 SW_2.10");
    return d;
}

}  // namespace

Station Station::redundant() {
    Station st;
    st.redundant_ = true;
    Device rsu;
    rsu.kind = Kind::rsu;
    rsu.name = "rsu";
    rsu.address = 1;
    rsu.set_ident("RSU-743 SW_1.10");
    st.devices_.push_back(rsu);
    st.devices_.push_back(make_terminal("unit_a", 2));
    st.devices_.push_back(make_terminal("unit_b", 3));
    return st;
}

Station Station::single() {
    Station st;
    st.devices_.push_back(make_terminal("unit_a", 1));
    return st;
}

Device& Station::rsu() { return *device("rsu"); }
Device& Station::unit_a() { return *device("unit_a"); }
Device& Station::unit_b() { return *device("unit_b"); }

Device* Station::device(std::string_view name) {
    if (name == "a" || name == "terminal") name = "unit_a";
    if (name == "b") name = "unit_b";
    for (Device& d : devices_)
        if (d.name == name) return &d;
    return nullptr;
}

std::optional<Answer> Station::receive(std::string_view frame, const LineSettings& sent_with) {
    long address = 0;
    std::string_view text;
    if (!parse_frame(frame, address, text)) return std::nullopt;
    for (Device& d : devices_) {
        // A frame at another rate is noise to the device.
        if (d.address != address || d.silent || d.line.baud != sent_with.baud) continue;
        Answer a;
        a.line = d.line;  // a new rate or parity applies after this answer
        a.device = d.name;
        a.delay_ns = turnaround_ns;
        bool framing_matches = d.line.parity_bits == sent_with.parity_bits && d.line.data_bits == sent_with.data_bits;
        if (parity_visible && !framing_matches) {
            // The first blank is followed by a blank only from a device without
            // parity. The payload is longer than any field, so a change sent
            // with the wrong framing is refused rather than taken as empty.
            a.bytes = d.line.parity_bits ? "\n?_ PARITY ERROR\r]" : "\n?_  PARITY ERROR\r]";
            return a;
        }
        auto underscore = text.find('_');
        Request r{*this, d, text.substr(0, underscore == std::string_view::npos ? text.size() : underscore + 1),
                  underscore == std::string_view::npos ? std::string_view{} : text.substr(underscore + 1)};
        if (d.is_rsu()) update_switching(r);
        a.bytes = d.is_rsu() ? answer_from(rsu_commands, r) : answer_from(terminal_commands, r);
        a.delay_ns += r.extra_delay_ns;
        return a;
    }
    return std::nullopt;
}

std::vector<std::string> Station::take_frames(std::string_view bytes) {
    constexpr std::size_t longest_frame = 256;  // noise without a carriage return is dropped
    std::vector<std::string> frames;
    for (char c : bytes) {
        pending_ += c;
        if (c == '\r') frames.push_back(std::exchange(pending_, {}));
        else if (pending_.size() > longest_frame) pending_.erase(0, pending_.size() - longest_frame);
    }
    return frames;
}

std::vector<Answer> Station::feed(std::string_view bytes, const LineSettings& sent_with) {
    std::vector<Answer> answers;
    for (const std::string& frame : take_frames(bytes))
        if (auto a = receive(frame, sent_with)) answers.push_back(std::move(*a));
    return answers;
}

}  // namespace korvan::sim
