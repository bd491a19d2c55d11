// Scenario tests that drive the program through its keyboard. Keys are read
// only while no poll is outstanding, so each helper runs the main loop until
// they have been taken.
#pragma once

#include <string>

#include "base/state.h"
#include "tests/support/fixture.h"

namespace korvan::test {

class KeyboardScenario : public KorvanTest {
protected:
    // Until no command is outstanding and the keyboard is free.
    void idle() { run_until([] { return S.poll_busy == 0 && S.awaiting_reply == 0; }, 10 * seconds); }
    void press(int scan_code) {
        vp.press_extended(scan_code);
        consume_keys();
    }
    void type(const std::string& chars) {
        vp.type(chars);
        consume_keys();
    }
    void consume_keys() {
        run_until([&] { return !vp.keys_pending(); }, 10 * seconds);
        run_for(ms);
    }
};

}  // namespace korvan::test
