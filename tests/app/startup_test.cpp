/*
 * Runs the start-up sequence and the first main-loop passes on virtual time, with scripted keys
 * and a recorded serial port, and checks what they leave on the port, the screen, the files and
 * the exit status. Most tests write korvan.ini and queue the keys first, then call start_up() or
 * run_program(), because the keys must be waiting when the question is asked. Tests of the running
 * program begin with start_program(), put the state into the situation wanted and call the main
 * loop by hand. That state is shared by the whole process, so table tests that start the program
 * for each case reset it and take a new folder and platform.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/base.h"
#include "base/state.h"
#include "link/bus_trace.h"
#include "link/link.h"
#include "platform/platform.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

class StartUpTest : public KorvanTest {
protected:
    // Virtual time of the first call `op` on COM1, -1 when none.
    int64_t call_time(const std::string& op) {
        // The record is searched in call order, so a later repeat of the same call does not move
        // the result.
        for (const auto& c : vp.serial(0).calls)
            if (c.op == op) return c.t_ns;
        return -1;
    }
    // An empty result proves that the call was not made; after clear_record() it covers just the
    // calls since then.
    std::vector<std::string> calls_named(const std::string& op) {
        std::vector<std::string> out;
        for (const auto& c : vp.serial(0).calls)
            if (c.op == op) out.push_back(c.detail);
        return out;
    }
};

TEST_F(StartUpTest, NoGraphicsModeTellsTheConsoleAndEndsWithStatusOne) {
    // Must be set before run_program(), which asks for the graphics mode itself.
    vp.video_fails = true;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = run_program();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // Read after the run, so the expected text is built from the mode, adapter and monitor that
    // the failed attempt left behind.
    const platform::VideoConfig vc = platform::get_video_config();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "failed setvideomode command\ncurrent video mode = " + std::to_string(vc.mode) +
                       "\ncurrent video adapter = " + std::to_string(vc.adapter) +
                       "\ncurrent video monitor = " + std::to_string(vc.monitor) + "\n");
    // Then why, on a line of its own.
    EXPECT_EQ(err, "korvan: no display: the test display shows no mode\n");
    EXPECT_FALSE(vp.serial(0).is_open);
}

TEST_F(StartUpTest, QuestionTimesOutAfterFifteenSecondsAndReadsTheFile) {
    // The values are redundant, address, port, baud code, parity code and display type. Here baud
    // code 2 gives 2400 and parity code 1 gives odd with 7 data bits and 2 stop bits, as the last
    // check expects.
    dir.write("korvan.ini", ini_text(0, 7, 0, 2, 1, 0));
    ASSERT_TRUE(start_up());
    EXPECT_EQ(S.ini_loaded, 1);
    EXPECT_EQ(S.user_addr, 7);
    // No key is queued, and the port is opened after the question has ended, so the time of the
    // open call measures the wait: at least 15 s, with less than 100 ms on top.
    const int64_t opened = call_time("open");
    EXPECT_GE(opened, 15 * seconds);
    EXPECT_LT(opened, 15 * seconds + 100 * ms);
    EXPECT_EQ(vp.serial(0).line, (platform::LineSettings{2400, platform::parity_odd, 7, 2}));
}

TEST_F(StartUpTest, QuestionTimeOutWithoutAFileCarriesOnWithoutTheDialogue) {
    // Neither a key nor a file is supplied. The dialogue would write korvan.ini, so its absence
    // afterwards shows that the dialogue was skipped.
    ASSERT_TRUE(start_up());
    EXPECT_EQ(S.ini_loaded, 0);
    EXPECT_FALSE(dir.exists("korvan.ini")) << "the dialogue did not run";
    EXPECT_TRUE(S.baud_string.empty());
    EXPECT_EQ(S.current_screen, screen_status);
}

// Enter alone counts as Yes, and "x" counts as No. A Yes without a file still leads to the
// dialogue, unlike the time-out without a file.
TEST_F(StartUpTest, AnswersToTheQuestion) {
    struct Case {
        const char* answer;
        bool file;
        bool dialogue;
    };
    const Case cases[] = {
        {"Y", true, false}, {"y", true, false}, {"", true, false}, {"yes", true, false},
        {"N", true, true},  {"x", true, true},  {"", false, true}, {"Y", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.answer + "' file " + (c.file ? "yes" : "no"));
        // A new folder, platform and state for each case: after a Yes, unread keys and the file
        // would otherwise carry over and decide the next case.
        ScratchDir scratch;
        platform::VirtualPlatform fresh;
        reset_state();
        if (c.file) scratch.write("korvan.ini", ini_text(1, 1, 0, 0, 0, 0));
        // The dialogue's answers are queued even where it must not run, so that a wrong turn into
        // it would change the address to 5 and rewrite the file.
        fresh.type(std::string(c.answer) + "\r");
        // The dialogue's answers: single terminal at 5, then its keystroke.
        fresh.type("2\r5\r\r\r\r\r ");
        ASSERT_TRUE(start_up());
        EXPECT_EQ(S.user_addr, c.dialogue ? 5 : 1);
        // When the file is read, the splash screen takes one key and the other answers stay in the
        // queue. When the dialogue runs, it uses them up.
        EXPECT_EQ(fresh.keys_pending(), !c.dialogue) << "the dialogue's answers were read only by it";
        // Answer 2 gives redundant 0, answer 5 the address, and the four bare Enters leave the
        // other four values at 0.
        EXPECT_EQ(scratch.read("korvan.ini"), c.dialogue ? ini_text(0, 5, 0, 0, 0, 0)
                                                          : (c.file ? ini_text(1, 1, 0, 0, 0, 0) : ""));
    }
}

TEST_F(StartUpTest, MissingFileAfterYesIsReportedBeforeTheDialogue) {
    vp.type("Y\r");
    vp.serial(0).open_status = platform::port_busy;  // stop after the dialogue
    vp.type("1\r1\r\r\r\r\r ");
    // The result is not checked, as the busy port makes start-up fail. The file exists all the
    // same, because the dialogue saves it before the port is opened.
    start_up();
    EXPECT_TRUE(dir.exists("korvan.ini"));
    // The message stays on the console screen until the port error.
    EXPECT_NE(row(6).find("ERROR --  file: korvan.ini, not found!"), std::string::npos);
}

// --yes: no question time, no dialogue; without settings a clear end.
TEST_F(StartUpTest, YesReadsTheSettingsAtOnce) {
    S.options.yes = true;
    dir.write("korvan.ini", ini_text(0, 7, 0, 2, 1, 0));
    ASSERT_TRUE(start_up());
    EXPECT_EQ(S.user_addr, 7);
    EXPECT_LT(call_time("open"), 100 * ms) << "no wait for an answer";
}

TEST_F(StartUpTest, YesWithoutSettingsEndsWithStatusOneInsteadOfTheDialogue) {
    S.options.yes = true;
    // With these keys waiting, a dialogue started by mistake would run through and create
    // korvan.ini, which the check below would notice.
    vp.type("1\r1\r\r\r\r\r");  // answers the dialogue would take
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_program(), 1);
    const std::string report = testing::internal::GetCapturedStderr();
    // Just the beginning is compared, since the folder named after it differs from run to run.
    EXPECT_NE(report.find("korvan: --yes: cannot read korvan.ini in "), std::string::npos) << report;
    EXPECT_FALSE(dir.exists("korvan.ini")) << "the dialogue ran";
    EXPECT_FALSE(vp.serial(0).is_open);
    EXPECT_EQ(platform::get_video_config().mode, platform::mode_default);
}

TEST_F(StartUpTest, ColourSetFollowsTheDisplayType) {
    struct Case {
        int display_type;
        int alert, value, normal, label, border, leader, background, splash;
    };
    const Case cases[] = {{0, 12, 14, 15, 7, 9, 14, 0, 13}, {1, 15, 15, 15, 14, 14, 0, 0, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display_type);
        ScratchDir scratch;
        platform::VirtualPlatform fresh;
        reset_state();
        scratch.write("korvan.ini", ini_text(1, 1, 0, 0, 0, c.display_type));
        // Enter accepts the default Yes, so the file with this case's display type is read.
        fresh.type("\r");
        ASSERT_TRUE(start_up());
        // Both arrays list the colours in the same order, so the index in a failure names the
        // colour: index 5 is the leader line, 14 for display type 0 and 0 for type 1.
        const int got[8] = {S.alert_text_colour, S.value_text_colour, S.normal_text_colour, S.label_text_colour,
                            S.border_colour, S.leader_line_colour, S.background_colour, S.splash_colour};
        const int want[8] = {c.alert, c.value, c.normal, c.label, c.border, c.leader, c.background, c.splash};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << i;
    }
}

// A port that cannot be had is no success: status 1, and the report stays
// on standard error once the screen is given back.
TEST_F(StartUpTest, PortThatCannotBeOpenedEndsWithStatusOneAndLeavesTheFaultLog) {
    // The third value, 2, selects serial(2), so that is the port made to fail below.
    dir.write("korvan.ini", ini_text(1, 1, 2, 0, 0, 0));
    // A run that never had its port has no faults of its own to save, so an existing log must
    // survive byte for byte.
    dir.write("korvan.flt", "garbage the program must not rewrite\n");
    vp.serial(2).open_status = platform::port_missing;
    vp.type("\r");
    testing::internal::CaptureStderr();
    const int status = run_program();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "korvan: Error opening port, status = " + std::to_string(platform::port_missing) + "\n");
    EXPECT_EQ(status, 1);
    EXPECT_GE(vp.now_ns(), ticks(30)) << "the message stays for 30 clock ticks";
    // The upper limit also shows that Enter ended the question, which would otherwise hold the
    // program for 15 s.
    EXPECT_LT(vp.now_ns(), 2 * seconds);
    EXPECT_EQ(dir.read("korvan.flt"), "garbage the program must not rewrite\n");
    EXPECT_TRUE(S.fault_log.empty());
    EXPECT_EQ(platform::get_video_config().mode, platform::mode_default);
    EXPECT_NE(vp.page().row_text(16).find("Error opening port, status = " + std::to_string(platform::port_missing)),
              std::string::npos);
}

TEST_F(StartUpTest, StartValuesAfterStartUp) {
    struct Case {
        int redundant;
        int fault_reread_step;
        int selected_column;
    };
    // A redundant station starts with step 0 and column 0, a single one with step 2 and column 1;
    // the other start values are common to both, except the field text checked last.
    for (const Case& c : {Case{1, 0, 0}, Case{0, 2, 1}}) {
        SCOPED_TRACE(c.redundant);
        ScratchDir scratch;
        platform::VirtualPlatform fresh;
        reset_state();
        scratch.write("korvan.ini", ini_text(c.redundant, 1, 0, 0, 0, 0));
        fresh.type("\r");
        ASSERT_TRUE(start_up());
        EXPECT_EQ(S.devices[device_rsu].id.view(), "No Communication");
        EXPECT_EQ(S.devices[device_unit_a].id.view(), "No Communication");
        EXPECT_EQ(S.devices[device_unit_b].id.view(), "No Communication");
        const uint8_t ones[] = {S.devices[device_unit_a].slot_done, S.devices[device_unit_b].slot_done, S.first_pass};
        for (uint8_t v : ones) EXPECT_EQ(v, 1);
        for (const DeviceState& device : S.devices) {
            EXPECT_EQ(device.lm_wanted, 1);
            EXPECT_EQ(device.no_comm, 1);
            EXPECT_EQ(device.poll_step, 1);
        }
        // The RSU starts with its slot not done, while both units start with theirs done.
        EXPECT_EQ(S.devices[device_rsu].slot_done, 0);
        EXPECT_EQ(S.fault_reread_step, c.fault_reread_step);
        EXPECT_EQ(S.current_screen, screen_status);
        EXPECT_EQ(S.selected_column, c.selected_column);
        EXPECT_EQ(S.half_second_ticks, 0);
        EXPECT_EQ(S.exit_requested, 0);
        // Start-up ends just after a whole second, so this has to be read before virtual time is
        // moved on.
        EXPECT_LE(platform::time_of_day().hundredths, 5) << "counting starts at the start of a second";
        EXPECT_EQ(S.commutil_fields[1][0].text(), c.redundant ? "2" : "1");
    }
}

// The recorded text is baud, parity value, data bits and stop bits: code 0 at 9600 gives "9600 24
// 7 2", while code 2 changes to 8 data bits. Code 3 leaves the line as it is.
TEST_F(StartUpTest, LineParametersByParityCode) {
    struct Case {
        int user_ps;
        const char* baud;
        const char* set_line;  // null: not called
    };
    const Case cases[] = {
        {0, "9600", "9600 24 7 2"}, {1, "300", "300 8 7 2"}, {2, "19200", "19200 0 8 2"}, {3, "9600", nullptr},
    };
    S.port_handle = open_com1();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user_ps);
        // Drops the open call and the previous case's calls, so the count below belongs to this
        // case alone.
        vp.serial(0).clear_record();
        S.user_ps = static_cast<uint8_t>(c.user_ps);
        S.baud_string = c.baud;
        apply_line_parameters();
        const std::vector<std::string> lines = calls_named("set_line");
        if (c.set_line) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], c.set_line);
        } else {
            EXPECT_TRUE(lines.empty());
        }
        // back() on an empty record is undefined, hence the assertion. The callback is registered
        // for code 3 too, although no line is set.
        ASSERT_FALSE(vp.serial(0).calls.empty());
        EXPECT_EQ(vp.serial(0).calls.back().op, "set_rx_callback") << "the callback is registered after the line";
    }
}

TEST_F(StartUpTest, SplashScreenWaitsNineHalfSecondsFromTheStartOfASecond) {
    dir.write("korvan.ini", ini_text(1, 1, 0, 0, 0, 0));
    // The clock starts at 30 hundredths, which leaves 0.7 s to the next second. Enter is queued so
    // that the question does not use up that fraction.
    vp.set_time_of_day(10, 0, 0, 30);
    vp.type("\r");
    ASSERT_TRUE(start_up());
    // Registering the receive callback is the last recorded port step before the splash screen, so
    // it serves as the start of the wait.
    const int64_t splash_from = call_time("set_rx_callback");
    // The wait starts at the next whole second (0.7 s on), then 4.5 s.
    EXPECT_GE(vp.now_ns() - splash_from, 5200 * ms - 60 * ms);
    // Together the limits allow 5.14 s to 5.8 s around the nominal 0.7 s + 4.5 s = 5.2 s.
    EXPECT_LE(vp.now_ns() - splash_from, 5200 * ms + 600 * ms);
}

TEST_F(StartUpTest, KeyThatEndsTheSplashScreenIsConsumed) {
    dir.write("korvan.ini", ini_text(1, 1, 0, 0, 0, 0));
    vp.type("\r");
    // Enter goes to the question and F7 to the splash screen. F7 is also the exit key, so any part
    // of it left in the queue could end the program.
    vp.press_extended(platform::scan::f7);  // waiting when the splash screen comes up
    ASSERT_TRUE(start_up());
    EXPECT_FALSE(vp.keys_pending());
    EXPECT_LT(vp.now_ns() - call_time("set_rx_callback"), 1100 * ms) << "the key ended the wait";
    // Keys are not read while a poll is outstanding, so without this the pass would leave a stray
    // F7 unread and prove nothing.
    S.poll_busy = 0;
    main_loop_pass();
    EXPECT_EQ(S.exit_requested, 0) << "the scan code did not reach the status screen";
}

TEST_F(StartUpTest, SplashScreenTexts) {
    use_vga_page();  // the colour display's set
    // Set to a known colour first, because the splash screen draws in others and must put this one
    // back.
    platform::set_text_colour(15);
    vp.type(" ");
    show_splash_screen();
    EXPECT_EQ(row(20).substr(29, 19), "KORVAN  Version 1.8");
    for (int r = 22; r <= 26; ++r) EXPECT_NE(row(r)[19], ' ') << r;
    EXPECT_EQ(row(27).substr(24, 32), "Strike any key when ready . . . ");
    // Columns count from 1 here but from 0 in substr(), so column 25 is the "S" at offset 24.
    EXPECT_EQ(vp.colour_at(27, 25), 14);
    EXPECT_EQ(platform::get_text_colour(), 15);
    int splash_pixels = 0;
    for (int y = 60; y <= 290; ++y)
        for (int x = 135; x <= 465; ++x) splash_pixels += vp.page().pixel(x, y) == 13;
    // The area searched is 331 x 231 pixels. A one-pixel outline around all of it would be 1120
    // pixels, so more than 2000 calls for a filled shape.
    EXPECT_GT(splash_pixels, 2000) << "the emblem is drawn and filled";
    EXPECT_FALSE(vp.keys_pending());
}

TEST_F(StartUpTest, RepliesForAScreenNoLongerShownAreDiscarded) {
    start_program(ini_text(1, 1, 0, 0, 0, 0));
    S.reply_screen = screen_commutil;  // sent for the comm/util screen; status is shown
    std::snprintf(S.reply_buffer, sizeof S.reply_buffer, "\n1/AS_5\r]");
    // The reply is 9 characters long, counting the line feed, the carriage return and the closing
    // bracket.
    S.reply_write_pointer = 9;
    S.reply_complete = 1;
    S.awaiting_reply = 1;
    S.change_in_progress = 1;
    // Set for all devices, since discarding the reply must drop each pending change, not just that
    // of the device addressed.
    for (DeviceState& device : S.devices) device.change_pending = 1;
    EXPECT_TRUE(main_loop_checks());
    EXPECT_STREQ(S.reply_buffer, "");
    EXPECT_EQ(S.reply_write_pointer, 0);
    const uint8_t cleared[] = {S.reply_complete,
                               S.change_in_progress,
                               S.devices[device_rsu].change_pending,
                               S.devices[device_unit_a].change_pending,
                               S.devices[device_unit_b].change_pending,
                               S.awaiting_reply};
    for (uint8_t v : cleared) EXPECT_EQ(v, 0);
    // Had the reply been taken, its 5 would have replaced the 1 in this field.
    EXPECT_EQ(S.commutil_fields[0][0].text(), "1");
}

// The answer's last byte and the countdown's last tick can fall in one pass:
// the command was answered, so the device must not be reported silent.
TEST_F(StartUpTest, AnAnswerCompletedAsItsCountdownRanOutIsNoTimeOut) {
    start_program(ini_text(1, 1, 0, 0, 0, 0));
    std::string error;
    ASSERT_TRUE(open_bus_trace((dir.path() / "bus.log").string(), &error)) << error;
    // Whatever start-up left outstanding is over.
    delete_reply_timer();
    S.reply_timed_out = 0;
    S.data_received = 0;
    // Start-up may have counted time-outs already, so the check is for no increase rather than for
    // zero.
    const uint32_t timeouts = S.reply_timeouts;
    // Start-up leaves the device marked silent with the id "No Communication". It is made to look
    // present here, or a false time-out would change nothing visible.
    S.devices[device_unit_a].no_comm = 0;
    S.devices[device_unit_a].id = "MVX-740 SW_2.10";
    S.reply_screen = screen_status;
    S.polled_device = device_unit_a;
    S.poll_busy = 1;
    S.pending_command = poll_unit_a_operating_status;
    S.long_timeout = 0;
    S.command_buffer = "<2/PACOS_\r";
    transmit_command();
    // The answer's last byte comes just before the 36th tick; the next pass
    // sees both.
    auto& port = vp.serial(0);
    // Delivery at 35 ticks and an advance of 37 leave both the complete answer and the expired
    // countdown waiting before the main loop runs again.
    port.deliver("\n2/PACOS_?\r]", vp.now_ns() + ticks(35), port.line);
    vp.advance_ns(ticks(37));
    // Confirms that the countdown really ran out; otherwise the test would pass without the
    // collision it is about.
    ASSERT_EQ(S.reply_timed_out, 1);
    main_loop_checks();
    // A second pass shows that the time-out is not merely reported one pass late.
    main_loop_checks();
    EXPECT_EQ(S.reply_timed_out, 0);
    EXPECT_EQ(S.devices[device_unit_a].no_comm, 0);
    EXPECT_EQ(S.devices[device_unit_a].id.view(), "MVX-740 SW_2.10");
    EXPECT_EQ(S.reply_timeouts, timeouts) << "an answered command is no time-out";
    // Closed before the file is read, so that the trace is complete.
    close_bus_trace();
    const std::string trace = dir.read("bus.log");
    // A raw string, because the trace writes control characters as visible escapes: a backslash
    // and an n, not a line feed.
    EXPECT_NE(trace.find(R"(answer "\n2/PACOS_?\r]")"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("time-out"), std::string::npos) << trace;
}

TEST_F(StartUpTest, KeysWaitWhileAPollIsOutstandingThenGoInOnePass) {
    start_program(ini_text(1, 1, 0, 0, 0, 0));
    S.poll_busy = 1;
    S.awaiting_reply = 1;  // nothing for the scheduler to do
    vp.type("\t\t");
    for (int i = 0; i < 5; ++i) main_loop_pass();
    EXPECT_TRUE(vp.keys_pending());
    S.poll_busy = 0;
    // One call takes both tabs, though five passes took neither while the poll was outstanding.
    main_loop_checks();
    EXPECT_FALSE(vp.keys_pending());
}

TEST_F(StartUpTest, LineParametersAreSetAgainWhenCharactersArrive) {
    struct Case {
        int screen, row;
        bool again;
    };
    // The row matters on screen 3, where row 2 sets the line again and row 1 does not; on screen 1
    // row 2 has no such effect. The received flag is cleared in each case.
    const Case cases[] = {{4, 0, true}, {3, 2, true}, {3, 1, false}, {1, 2, false}};
    start_program(ini_text(1, 1, 0, 0, 0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen) + "/" + std::to_string(c.row));
        S.current_screen = static_cast<uint8_t>(c.screen);
        S.selected_row = static_cast<uint8_t>(c.row);
        // Both flags keep the scheduler idle, so a recorded set_line comes from the arrival of
        // characters.
        S.poll_busy = S.awaiting_reply = 1;
        vp.serial(0).clear_record();
        S.data_received = 1;
        main_loop_checks();
        EXPECT_EQ(calls_named("set_line").size(), c.again ? 1u : 0u);
        EXPECT_EQ(S.data_received, 0);
    }
}

TEST_F(StartUpTest, CursorBlinksWithTheHalfSecondTick) {
    start_program(ini_text(1, 1, 0, 0, 0, 0));
    S.poll_busy = S.awaiting_reply = 1;
    for (int i = 0; i < 4; ++i) {
        const int8_t t = S.half_second_ticks;
        run_until([&] { return S.half_second_ticks != t; }, 600 * ms);
        // The tick has changed, but one more pass is needed for the cursor to follow it: shown on
        // odd ticks, hidden on even ones. Four changes cover each phase twice.
        run_one_pass();
        EXPECT_EQ(vp.page().cursor_visible(), S.half_second_ticks % 2 != 0);
    }
}

// The blink starts with the main loop (its step for tick 0), so that a
// display that shows each step has the program wake for the next one even
// while the poll cycle waits for nothing sooner than its next slot.
TEST_F(StartUpTest, CursorBlinksFromTheFirstHalfSecond) {
    start_program(ini_text(1, 1, 0, 0, 0, 0));
    EXPECT_TRUE(vp.page().cursor_blinking());
    const int64_t from = vp.now_ns();
    // The search runs for 2 s although 600 ms is the limit, so a late first step fails differently
    // from a missing one.
    run_until([&] { return vp.page().cursor_visible(); }, 2 * seconds);
    EXPECT_TRUE(vp.page().cursor_visible()) << "no step of the blink in two seconds";
    EXPECT_LE(vp.now_ns() - from, 600 * ms);
}

TEST_F(StartUpTest, HostExitEndsTheProgramAsTheExitKeyDoes) {
    dir.write("korvan.ini", ini_text(1, 1, 0, 0, 0, 0));
    // Requested before the program starts and with no key queued, so nothing but the request can
    // cut short the 15 s question.
    vp.request_exit();  // the window closed, or SIGTERM, while starting
    EXPECT_EQ(run_program(), 0);
    EXPECT_LT(vp.now_ns(), 2 * seconds) << "the question and the splash screen do not hold it";
    EXPECT_EQ(S.exit_requested, 1);
    EXPECT_TRUE(dir.exists("korvan.flt")) << "the fault log was saved";
    EXPECT_FALSE(vp.serial(0).is_open);
    EXPECT_EQ(platform::get_video_config().mode, platform::mode_default);
}

// The exit handler below must be a plain function pointer and so cannot capture the fixture; it
// reaches the platform through this pointer. It is set in the child process of the exit test and
// stays null in the parent.
platform::VirtualPlatform* fatal_vp = nullptr;

TEST_F(StartUpTest, FatalErrorReleasesPortAndDisplayBeforeItsReport) {
    // The mode and the port are taken first, so that "port open 0, mode -1" shows a release. The
    // handler prints the state at exit, and the pattern is anchored at both ends, so any further
    // output on standard error fails the test.
    EXPECT_EXIT(
        {
            platform::set_video_mode(platform::mode_vga16);
            S.port_handle = open_com1();
            fatal_vp = &vp;
            std::atexit([] {
                std::fprintf(stderr, "port open %d, mode %d\n", fatal_vp->serial(0).is_open ? 1 : 0,
                             platform::get_video_config().mode);
            });
            fatal_error("Cannot close KORVAN.KEY");
        },
        testing::ExitedWithCode(1), "^ERROR: Cannot close KORVAN.KEY\nport open 0, mode -1\n$");
}

}  // namespace
}  // namespace korvan::test
