// The simulated equipment: an RSU-743 redundancy switch unit with two
// MVX-740 RF terminals, or one MVX-740 alone, on one addressed serial bus.
// Each device holds engineering values (frequencies, attenuations,
// temperatures, voltages, fault conditions) and answers the commands of the
// bus in the reply layouts the program reads. The library knows nothing of
// the program; it serves the in-process tests (sim/connect.h) and korvan-sim,
// and is set from outside by the control commands of sim/control.h.
//
// Reply layouts (the program parses exactly these):
//   ordinary answer    "\n" addr "/" WORD "_" payload "\r]"
//   RSU ET_            "\n1/ET_RSU - <rsu id>\rUNIT A - <id or NONE>\rUNIT B - <id or NONE>\r]"
//   RSU PACOS_         payload: hex pair of the switch bits (0x01 UL on A, 0x02 UL auto,
//                      0x04 DL on A, 0x08 DL auto, 0x10..0x80 not applicable), hex pair of
//                      the Unit A address, of the Unit B address, then one digit each: Unit A
//                      rate code, parity code, Unit B rate code, parity code
//   RSU PACMS_         four hex pairs: XVA, XVB (x0.69 tenths), 5V (x0.39), 32V (x2.13)
//   PACFS_             bit-field characters (RSU 4, terminal 5), see station.cpp
//   terminal PACOS_    hex pairs UCF, DCF, UCA, DCA, then one hex digit RF (0 off, 2 warm-up,
//                      4 on, 8 n/a) and one SEL (0 none, 2 ch 1, 4 ch 2, 8 ch 3)
//   terminal PACMS_    hex pairs UCT, DCT, HPT (deg + 50), TUV, TDV, TIV (x0.48 tenths),
//                      HPV (x0.69 tenths) only on terminals that measure it; FF n/a
//   SEL_ (no value)    "\n2/SEL_\r 1 UCF=6250.0\rDCF=4000.0\rUCA=10.5\rDCA=5.0\r 2 None\r 3 ...\r]"
//   PGM_ (no value)    "\nPGM_1 PROG 2 PROG 3 NONE\r]" (no address: the program splits it at
//                      the first "2" and "3")
//   POLL_A / POLL_B    "\n1/POLL_A\rAddress = 2\rBaud Rate = 9600\rParity = EV\r]", or
//                      "\n1/POLL_A\rUnable to reach Unit A\r]" when that unit is silent
//   change accepted    the value the device now holds as payload ("\n2/UCF_6250.0\r]")
//   change refused     a payload longer than any field: "LOCKED OUT" or "OUT OF RANGE"
//   unknown command    "\n2/XYZ_?1 UNKNOWN COMMAND\r]"
//   option not fitted  "\n2/LFE_?5 OPTION NOT INSTALLED\r]"
//   parity/data error  "\n?_ PARITY ERROR\r]" from an even or odd device, "\n?_  PARITY ERROR\r]"
//                      (two blanks) from a device without parity
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line_settings.h"

namespace korvan::sim {

using platform::LineSettings;

enum class Kind { rsu, terminal };
enum class Rf { off, warming, on };

// One stored pre-select channel of a terminal.
struct Preselect {
    bool programmed = false;
    int32_t ucf = 0;  // tenths of a MHz
    int32_t dcf = 0;
    int uca = 0;      // tenths of a dB
    int dca = 0;
};

struct Device {
    Kind kind = Kind::terminal;
    std::string name;  // "rsu", "unit_a", "unit_b"
    int address = 1;
    LineSettings line{};  // 9600 baud, even parity, 7 data bits, 2 stop bits
    bool locked = false;
    bool silent = false;  // answers nothing at all
    std::string ident;    // set with set_ident(), which also decides the fitted options

    // Raised faults and not-applicable conditions, by short name
    // (terminal: RST UL DL PS5 P12 HPA LNA ULD UTM DLD DTM ILD ITM;
    //  RSU: XVA XVB P05 P32 ULA ULB ULS DLA DLB DLS).
    std::vector<std::string> faults;
    // Not applicable (terminal: UCF DCF UCA DCA RF UCT DCT HPT TUV TDV TIV HPV and the
    // fault names UL DL HPA LNA ULD UTM DLD DTM; RSU: ULS ULM DLS DLM ULA ULB DLA DLB).
    std::vector<std::string> not_applicable;

    // ---- terminal: operating state ----
    int32_t ucf = 62500;  // tenths of a MHz (C band 5845.0-6480.0, Ku 14000.0-14635.0)
    int32_t dcf = 40000;  // tenths of a MHz (C band 3620.0-4255.0, Ku 11700.0-12335.0)
    int uca = 100;        // tenths of a dB, 0-254 (whole dB on the older software)
    int dca = 50;
    Rf rf = Rf::on;
    int sel = 1;  // pre-select in use: 0 none, 1 to 3
    Preselect preselects[3];
    // ---- terminal: utility settings ----
    int rfj = 0;
    bool rsw_indep = true;
    bool lfe = true, lpe = false, xfe = false;
    // ---- terminal: fitted options (set_ident decides them) ----
    bool has_rsw = true, has_lfe = true, has_lpe = true, has_xfe = true, has_clna = true;
    bool has_hpv = false;
    // ---- terminal: monitored values, nominal (each reading drifts around them) ----
    double uct = 35, dct = 33, hpt = 48;         // degrees C
    double tuv = 10.0, tdv = 10.0, tiv = 9.8;    // volts
    double hpv = 15.0;                           // volts
    double drift[7] = {};  // present offsets of the monitored values from nominal

    // ---- RSU: switch state and monitored voltages ----
    bool ul_on_a = true, ul_auto = true, dl_on_a = true, dl_auto = true;
    double xva = 13.8, xvb = 13.8, v5 = 5.1, v32 = 32.4;  // volts

    bool is_rsu() const { return kind == Kind::rsu; }
    bool has_fault(std::string_view fault) const;
    bool is_not_applicable(std::string_view condition) const;
    bool ku_band() const;       // a "K" in the identification
    bool old_software() const;  // reports no not-applicable bits, whole-dB attenuation
    // Identification and the options that come with it; see station.cpp.
    void set_ident(std::string_view text);
    // Parity by the first letter of EV, OD or NO, as PS_ takes it: even or odd
    // with 7 data bits, none with 8; false for any other.
    bool set_parity(std::string_view value);
    // False when the name is not one of this kind's faults / conditions.
    bool set_fault(std::string_view fault, bool on);
    bool set_not_applicable(std::string_view condition, bool on);
};

// What a device sends back: its bytes, how long after the end of the frame
// they start, and the line settings they are sent with.
struct Answer {
    std::string bytes;
    int64_t delay_ns = 0;
    LineSettings line{};
    std::string device;  // name of the answering device
};

class Station {
public:
    static Station redundant();  // RSU at 1, Unit A at 2, Unit B at 3
    static Station single();     // one terminal ("unit_a") at 1

    bool redundant_system() const { return redundant_; }
    std::vector<Device>& devices() { return devices_; }
    const std::vector<Device>& devices() const { return devices_; }
    // The devices by name; rsu() and unit_b() exist only in the redundant station.
    Device& rsu();
    Device& unit_a();
    Device& unit_b();
    // By name: "rsu", "unit_a", "unit_b" ("a", "b" and "terminal" also do); null if none.
    Device* device(std::string_view name);

    // One frame received from the bus (its text up to and including the
    // carriage return) with the line settings it was sent with. The answer of
    // the addressed device, or nothing: no device at that address and rate,
    // the device silent, or the frame not a frame.
    std::optional<Answer> receive(std::string_view frame, const LineSettings& sent_with);
    // Bytes as they leave the program's port, split into frames at each
    // carriage return; an unfinished frame waits for the next call.
    std::vector<std::string> take_frames(std::string_view bytes);
    // take_frames, then receive each frame.
    std::vector<Answer> feed(std::string_view bytes, const LineSettings& sent_with);

    // A pseudo-terminal shows the speed but not the parity: korvan-sim sets
    // this to false and every frame at the right rate counts as matching.
    bool parity_visible = true;
    int64_t turnaround_ns = 5'000'000;  // device processing before the first answer byte
    bool steady_readings = false;       // monitored values stay at nominal (no drift)
    void seed(uint64_t value) { rng_ = value ? value : 1; }
    double random_unit();  // -1 to 1, from the seeded generator (the drift of readings)

private:
    std::vector<Device> devices_;
    bool redundant_ = false;
    std::string pending_;  // unfinished frame of feed()
    uint64_t rng_ = 0x2545F4914F6CDD1DULL;
};

// How the devices read a value they are sent (and the control commands too).
bool parse_address(std::string_view text, long& address);  // a bus address, 1 to 255
bool parse_rate(std::string_view text, long& baud);         // one of the equipment's rates, as digits
const char* parity_text(int parity_bits);                   // "EV", "OD" or "NO"

}  // namespace korvan::sim
