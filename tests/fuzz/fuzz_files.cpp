// Whatever korvan.ini, korvan.key and korvan.flt hold - long lines, missing
// fields, binary junk - the readers take it without overrunning a buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/app.h"
#include "base/state.h"
#include "screens/screens.h"
#include "tests/fuzz/fuzz_support.h"

using namespace korvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::fresh_program_state();
    static const char* const names[] = {"korvan.ini", "korvan.key", "korvan.flt"};
    const char* name = names[data[0] % 3];
    FILE* f = std::fopen(name, "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    switch (data[0] % 3) {
        case 0: read_configuration(); break;
        case 1: load_key_macros(); break;
        default: load_fault_log(); break;
    }
    return 0;
}
