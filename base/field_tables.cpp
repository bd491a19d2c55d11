// The three display field tables of the parameter screens as they start:
// every label, position, width and placeholder, how the operator changes each
// field that can be selected. Where a device's columns stand is its record's
// (base/devices.h).
#include <cstring>

#include "base/line_rates.h"
#include "base/state.h"

namespace korvan {

namespace {

// How a field is changed: its role, command word and space bar step.
struct Change {
    const char* word = nullptr;
    const SpaceStep* space_step = nullptr;
    FieldRole role = FieldRole::value;
};

DisplayField make_field(const char* label, int row, int col, int width, const char* placeholder,
                        const Change& change = {}) {
    DisplayField f;
    f.role = change.role;
    f.word = change.word;
    f.space_step = change.space_step;
    f.label = label;
    f.row = static_cast<int16_t>(row);
    f.col = static_cast<int16_t>(col);
    f.width = static_cast<int16_t>(width);
    f.capacity = static_cast<uint8_t>(std::strlen(placeholder));
    f.set(placeholder);
    return f;
}

// Completes a column that has no field in that row; never drawn or selected.
DisplayField filler() { return make_field(" ", 0, 0, 1, "X"); }

// The space bar's steps of the fields that take one of a few values.
constexpr SpaceStep switch_side{-1, {{'A', "B"}}, "A"};                              // ULS, DLS
constexpr SpaceStep switch_mode{-1, {{'T', "MAN "}}, "AUTO"};                        // ULM, DLM
constexpr SpaceStep rf_state{1, {{'F', "WRM"}, {'N', "OFF"}}, "ON "};                // RF
constexpr SpaceStep preselect_request{0, {{'N', "PROG"}, {'P', "CLR "}}, "NO  "};    // PROG/CLR
// Parity steps through line_parities, from the last back to the first.
constexpr SpaceStep parity{0,
                           {{line_parities[0].letter, line_parities[1].field_text},
                            {line_parities[1].letter, line_parities[2].field_text},
                            {line_parities[2].letter, line_parities[0].field_text}},
                           ""};
constexpr SpaceStep acquire_comm{0, {{'N', "YES"}}, "NO "};
constexpr SpaceStep lock{0, {{'L', "EN"}}, "LK"};
constexpr SpaceStep switch_dependence{0, {{'I', "DEP  "}}, "INDEP"};                 // RSW
constexpr SpaceStep on_first{1, {{'N', "OFF"}}, "ON "};                              // LFE, LPE
constexpr SpaceStep calibration{0, {{'N', "CAL"}}, "NO "};                           // CLNA
constexpr SpaceStep off_first{1, {{'F', "ON "}}, "OFF"};                             // XFE

struct FieldRow {
    const char* label;
    int8_t row;
    int8_t width;
    const char* placeholder;
    Change change;
};

// The switch unit's status column: readings, then fault indicators.
constexpr FieldRow rsu_status[20] = {
    {"ULS = ", 7, 3, "X  ", {"ULS_", &switch_side}},   {"ULM = ", 8, 4, "XXXX", {"ULM_", &switch_mode}},
    {"DLS = ", 9, 3, "X  ", {"DLS_", &switch_side}},   {"DLM = ", 10, 4, "XXXX", {"DLM_", &switch_mode}},
    {"ASA = ", 11, 3, "XXX", {"ASA_"}},                {"ASB = ", 12, 3, "XXX", {"ASB_"}},
    {"XVA = ", 17, 4, "XX.X"}, {"XVB = ", 18, 4, "XX.X"}, {" 5V = ", 19, 4, "X.X"},
    {"32V = ", 20, 4, "XX.X"}, {"XVA = ", 7, 3, "XXX"},   {"XVB = ", 8, 3, "XXX"},
    {"P05 = ", 9, 3, "XXX"},   {"P32 = ", 10, 3, "XXX"},  {"ULA = ", 11, 3, "XXX"},
    {"ULB = ", 12, 3, "XXX"},  {"ULS = ", 13, 3, "XXX"},  {"DLA = ", 14, 3, "XXX"},
    {"DLB = ", 15, 3, "XXX"},  {"DLS = ", 16, 3, "XXX"},
};

// A terminal's status column: rows 0 to 12 are values, rows 13 to 25 its
// fault indicators.
constexpr FieldRow unit_status[26] = {
    {"UCF = ", 7, 6, "XXXX.X ", {"UCF_"}},  {" RF = ", 8, 3, "XXX", {"RF_", &rf_state}},
    {"UCA = ", 9, 4, "XX  ", {"UCA_"}},     {"DCF = ", 10, 6, "XXXX.X ", {"DCF_"}},
    {"DCA = ", 11, 4, "XX  ", {"DCA_"}},    {"SEL = ", 12, 4, "XXXX", {"SEL_", nullptr, FieldRole::selection}},
    {"UCT = ", 17, 3, "+XX"},    {"DCT = ", 18, 3, "+XX"},  {"HPT = ", 19, 3, "+XX"},
    {"TUV = ", 20, 4, "XX.X"},   {"TDV = ", 21, 4, "XX.X"}, {"TIV = ", 22, 4, "XX.X"},
    {"HPV = ", 23, 4, "XX.X"},   {"RST = ", 7, 3, "XXX"},   {" UL = ", 8, 3, "XXX"},
    {" DL = ", 9, 3, "XXX"},     {"PS5 = ", 10, 3, "XXX"},  {"P12 = ", 11, 3, "XXX"},
    {"HPA = ", 12, 3, "XXX"},    {"LNA = ", 13, 3, "XXX"},  {"ULD = ", 14, 3, "XXX"},
    {"UTM = ", 15, 3, "XXX"},    {"DLD = ", 16, 3, "XXX"},  {"DTM = ", 17, 3, "XXX"},
    {"ILD = ", 18, 3, "XXX"},    {"ITM = ", 19, 3, "XXX"},
};

// One pre-select of a terminal: the screen rows are those of pre-select 1,
// the column offsets are from the unit's value column.
struct PreselectRow {
    const char* label;
    int8_t row;
    int8_t col_offset;
    int8_t width;
    const char* placeholder;
    Change change;
};
constexpr PreselectRow preselect_rows[6] = {
    {"PROG/CLR = ", 6, 5, 4, "NO  ", {nullptr, &preselect_request, FieldRole::preselect_request}},
    {"UCF = ", 8, 0, 7, "XXXX.X "}, {"DCF = ", 9, 0, 7, "XXXX.X "},
    {"      ", 7, 15, 3, "   "},      {"UCA = ", 8, 14, 4, "XX  "},   {"DCA = ", 9, 14, 4, "XX  "},
};

struct CommUtilRow {
    const char* label;
    int8_t row;
    int8_t col_offset;  // from the base of the device's comm/util column
    int8_t width;
    const char* placeholder;
    Change change;
};
// The Address row's placeholder and command word are those of the column's device.
constexpr CommUtilRow commutil_rows[11] = {
    {"Address   = ", 6, 1, 3, nullptr, {nullptr, nullptr, FieldRole::address}},
    {"Baud Rate = ", 7, 1, 5, "XXXX ", {"BR_", nullptr, FieldRole::baud_rate}},
    {"Parity    = ", 8, 1, 2, "XX", {"PS_", &parity, FieldRole::parity}},
    {"Acquire Comm? = ", 10, 3, 3, "NO ", {nullptr, &acquire_comm, FieldRole::acquire_comm}},
    {"LOCK = ", 15, 0, 2, "XX", {"LM_", &lock, FieldRole::lock}},
    {" RFJ = ", 17, 0, 3, "XXX", {"RFJ_"}},
    {" RSW = ", 18, 0, 5, "XXX  ", {"RSW_", &switch_dependence}},
    {" LFE = ", 19, 0, 3, "XXX", {"LFE_", &on_first, FieldRole::lfe}},
    {" LPE = ", 20, 0, 3, "XXX", {"LPE_", &on_first}},
    {"CLNA = ", 21, 0, 3, "NO ", {"CLNA_", &calibration, FieldRole::calibrate_lna}},
    {" XFE = ", 23, 0, 3, "XXX", {"XFE_", &off_first}},
};

// The status column of a device: its values, then its fault indicators.
int status_col(int device, int row) {
    const DeviceRecord& d = device_record(device);
    return d.is_fault_row(row) ? d.indicator_col : d.value_col;
}

}  // namespace

StatusTable initial_status_fields() {
    StatusTable t;
    for (int r = 0; r < 26; ++r) {
        const FieldRow* rsu = r < device_record(device_rsu).status_rows ? &rsu_status[r] : nullptr;
        t[0][r] = rsu ? make_field(rsu->label, rsu->row, status_col(device_rsu, r), rsu->width, rsu->placeholder,
                                   rsu->change)
                      : filler();
        for (int c = 1; c <= 2; ++c) {
            const FieldRow& u = unit_status[r];
            t[c][r] = make_field(u.label, u.row, status_col(c, r), u.width, u.placeholder, u.change);
        }
    }
    return t;
}

PreselectTable initial_preselect_fields() {
    PreselectTable t;
    for (int r = 0; r < 18; ++r) {
        t[0][r] = filler();
        const PreselectRow& p = preselect_rows[r % 6];
        for (int c = 1; c <= 2; ++c)
            t[c][r] = make_field(p.label, p.row + 7 * (r / 6), device_record(c).value_col + p.col_offset, p.width,
                                 p.placeholder, p.change);
    }
    return t;
}

CommUtilTable initial_commutil_fields() {
    CommUtilTable t;
    for (int c = 0; c < 3; ++c) {
        const DeviceRecord& d = device_record(c);
        for (int r = 0; r < d.commutil_rows; ++r) {
            const CommUtilRow& s = commutil_rows[r];
            const char* placeholder = s.placeholder ? s.placeholder : d.address_placeholder;
            Change change = s.change;
            if (change.role == FieldRole::address) change.word = d.address_word;
            t[c][r] = make_field(s.label, s.row, d.commutil_col + s.col_offset, s.width, placeholder, change);
        }
    }
    return t;
}

}  // namespace korvan
