/*
 * Checks the poll scheduler, which questions up to three devices in turn, each in its own slot of
 * a repeating cycle counted in half-second ticks. The RSU's slot starts at tick 0, Unit A's at
 * slot2_start and Unit B's at slot3_start; at cycle_end the count returns to 0. The tests set the
 * global S by hand, call the scheduler, the time-out handler or the indicator directly, and read
 * the result from S, from the bytes recorded on serial port 0 or from the screen. Once a command
 * is sent, awaiting_reply holds back further polling until a reply or a time-out clears it.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "base/state.h"
#include "link/link.h"
#include "platform/platform.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

// Puts a redundant system with addresses 1, 2 and 3 on the status screen. gtest builds a new
// fixture object for each test, but not for each table row, so a loop has to set again whatever
// its rows change.
class SchedulerTest : public KorvanTest {
protected:
    SchedulerTest() {
        platform::set_video_mode(platform::mode_vga16);
        S.port_handle = open_com1();
        S.current_screen = screen_status;
        S.redundant_flag = 1;
        S.alert_text_colour = 12;
        S.normal_text_colour = 15;
        use_addresses("1", "2", "3");
        start_state();
    }
    // The poll state start-up leaves behind.
    void start_state() {
        // Also called before each row of the slot sequences, so that the count is at 0 and the
        // devices are asked for their identification again.
        S.half_second_ticks = 0;
        S.devices[device_rsu].slot_done = 0;
        reset_poll_state();
    }
    // The first index is the column, 0 for the RSU, 1 for Unit A and 2 for Unit B; the second
    // index 0 is the address. Commands are addressed from these texts: with "2" for Unit A they
    // begin with "<2/".
    void use_addresses(const char* rsu, const char* a, const char* b) {
        S.commutil_fields[0][0].set(rsu);
        S.commutil_fields[1][0].set(a);
        S.commutil_fields[2][0].set(b);
    }
    // Runs the scheduler as the main loop would, with every device answering
    // at once, through `cycles` wraps of the cycle: "code@t" for each command
    // sent, "t=N" for each jump of t made by the scheduler.
    std::string run_cycles(int cycles) {
        std::string log;
        // The limit on calls ends the loop if the cycle stops wrapping. The log is then too short,
        // and the comparison fails where the test would otherwise hang.
        for (int guard = 0; guard < 2000 && cycles > 0; ++guard) {
            // Taken before the call because the scheduler can move the count itself; a command is
            // logged with the tick at which the call was made.
            const int before = S.half_second_ticks;
            const bool acted = run_poll_scheduler();
            if (S.awaiting_reply) {
                log += std::to_string(S.pending_command) + "@" + std::to_string(before) + " ";
                answer();
            }
            // Catches only moves made inside the call, as the ticks added at the end of the loop
            // come after this check. A move to 0 is a wrap and uses up one cycle.
            if (S.half_second_ticks != before) {
                log += "t=" + std::to_string(S.half_second_ticks) + " ";
                if (S.half_second_ticks == 0) --cycles;
            }
            // Time advances only when the scheduler found nothing to do, so all questions of a
            // slot carry the same tick, as in "2@0 3@0 4@0". Between "4@0" and "5@8" lie the idle
            // calls that counted up to 8.
            if (!acted) ++S.half_second_ticks;
        }
        return log;
    }
    // As the reply path does; an identification ends the device's silence.
    void answer() {
        const int code = S.pending_command;
        // Codes 1, 5 and 9 ask the RSU, Unit A and Unit B for their identification. Clearing
        // no_comm lets the device's other questions follow.
        if (code == 1) S.devices[device_rsu].no_comm = 0;
        if (code == 5) S.devices[device_unit_a].no_comm = 0;
        if (code == 9) S.devices[device_unit_b].no_comm = 0;
        // The timer and both flags go together: with awaiting_reply still set, the next call would
        // send nothing and the log would stop.
        delete_reply_timer();
        S.awaiting_reply = 0;
        S.poll_busy = 0;
    }
};

TEST_F(SchedulerTest, SlotSequencesByScreenConfigurationAndRate) {
    struct Case {
        const char* name;
        int screen, redundant, user_br;
        const char* log;  // three cycles from the start state
    };
    // In the first row the RSU answers code 1 and gets its other questions in the same slot, while
    // the units get just 5 at tick 8 and 9 at tick 16. Cycle two asks the units for the rest.
    // Cycle three leaves out 34, 38, 50, 44 and 51, which have been asked once by then. On a
    // single system "t=8" jumps over the RSU's slot and "t=23" over Unit B's, to the last tick
    // before cycle_end; at 300 baud, where the cycle ends at 36, these are 12 and 35.
    const Case cases[] = {
        {"status, redundant, 9600", 1, 1, 0,
         "1@0 2@0 3@0 34@0 4@0 5@8 9@16 t=0 "
         "2@0 3@0 4@0 6@8 7@8 38@8 50@8 8@8 10@16 11@16 44@16 51@16 12@16 t=0 "
         "2@0 3@0 4@0 6@8 7@8 8@8 10@16 11@16 12@16 t=0 "},
        {"status, redundant, 600", 1, 1, 4,
         "1@0 2@0 3@0 34@0 4@0 5@12 9@24 t=0 "
         "2@0 3@0 4@0 6@12 7@12 38@12 50@12 8@12 10@24 11@24 44@24 51@24 12@24 t=0 "
         "2@0 3@0 4@0 6@12 7@12 8@12 10@24 11@24 12@24 t=0 "},
        {"status, redundant, 19200", 1, 1, 6,
         "1@0 2@0 3@0 34@0 4@0 5@8 9@16 t=0 "
         "2@0 3@0 4@0 6@8 7@8 38@8 50@8 8@8 10@16 11@16 44@16 51@16 12@16 t=0 "
         "2@0 3@0 4@0 6@8 7@8 8@8 10@16 11@16 12@16 t=0 "},
        {"status, single, 9600", 1, 0, 0,
         "t=8 5@8 t=23 t=0 t=8 6@8 7@8 38@8 50@8 8@8 t=23 t=0 t=8 6@8 7@8 8@8 t=23 t=0 "},
        {"status, single, 300", 1, 0, 5,
         "t=12 5@12 t=35 t=0 t=12 6@12 7@12 38@12 50@12 8@12 t=35 t=0 t=12 6@12 7@12 8@12 t=35 t=0 "},
        {"pre-select, redundant", 2, 1, 0, "t=8 5@8 9@16 t=0 t=8 21@8 22@16 t=0 t=8 21@8 22@16 t=0 "},
        {"pre-select, single", 2, 0, 0, "t=8 5@8 t=23 t=0 t=8 21@8 t=23 t=0 t=8 21@8 t=23 t=0 "},
        {"comm/util, redundant", 3, 1, 0,
         "1@0 31@0 32@0 33@0 34@0 5@8 9@16 t=0 "
         "31@0 32@0 33@0 34@0 35@8 36@8 37@8 38@8 39@8 80@8 40@8 70@8 60@8 "
         "41@16 42@16 43@16 44@16 45@16 81@16 46@16 71@16 61@16 t=0 "
         "31@0 32@0 33@0 34@0 35@8 36@8 37@8 38@8 39@8 80@8 40@8 70@8 60@8 "
         "41@16 42@16 43@16 44@16 45@16 81@16 46@16 71@16 61@16 t=0 "},
        // The first identification keeps its slot: the whole sequence follows.
        {"comm/util, single", 3, 0, 0,
         "t=8 5@8 35@8 36@8 37@8 38@8 39@8 80@8 40@8 70@8 60@8 t=23 t=0 "
         "t=8 35@8 36@8 37@8 38@8 39@8 80@8 40@8 70@8 60@8 t=23 t=0 "
         "t=8 35@8 36@8 37@8 38@8 39@8 80@8 40@8 70@8 60@8 t=23 t=0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_state();
        S.current_screen = static_cast<uint8_t>(c.screen);
        S.redundant_flag = static_cast<uint8_t>(c.redundant);
        S.user_br = static_cast<int8_t>(c.user_br);
        EXPECT_EQ(run_cycles(3), c.log);
    }
}

TEST_F(SchedulerTest, ThresholdsByRate) {
    // One row for each rate code from 0 to 6. Codes 4 and 5, which are 600 and 300 baud, get slots
    // of 12 ticks or 6 seconds, the others 8 ticks or 4 seconds, so a cycle lasts 18 or 12
    // seconds.
    const int want[7][3] = {{8, 16, 24}, {8, 16, 24}, {8, 16, 24}, {8, 16, 24},
                            {12, 24, 36}, {12, 24, 36}, {8, 16, 24}};
    for (int br = 0; br <= 6; ++br) {
        S.user_br = static_cast<int8_t>(br);
        compute_slot_thresholds();
        EXPECT_EQ(S.slot2_start, want[br][0]) << br;
        EXPECT_EQ(S.slot3_start, want[br][1]) << br;
        EXPECT_EQ(S.cycle_end, want[br][2]) << br;
    }
    // korvan.ini may hold any code: below the seven as 9600, above as 300.
    for (int br : {-1, -128}) {
        S.user_br = static_cast<int8_t>(br);
        compute_slot_thresholds();
        EXPECT_EQ(S.cycle_end, 24) << br;
    }
    // 127 here and -128 above are the ends of the int8_t range, so codes outside the table are
    // covered up to the limit on both sides.
    for (int br : {7, 127}) {
        S.user_br = static_cast<int8_t>(br);
        compute_slot_thresholds();
        EXPECT_EQ(S.slot2_start, 12) << br;
        EXPECT_EQ(S.cycle_end, 36) << br;
    }
}

TEST_F(SchedulerTest, ChangesWaitingOnADeviceHoldItsGuardedSteps) {
    S.current_screen = screen_commutil;
    S.devices[device_rsu].no_comm = 0;
    S.devices[device_rsu].poll_step = 2;  // the next step is 3 ("BR_")
    // The guarded step is given up and not merely delayed: nothing is sent, and poll_step falls
    // from 2 to 1, the value it also has after start_state.
    S.devices[device_rsu].change_pending = 1;
    EXPECT_TRUE(run_poll_scheduler());
    EXPECT_EQ(S.awaiting_reply, 0) << "nothing sent";
    EXPECT_EQ(S.devices[device_rsu].poll_step, 1);
    EXPECT_EQ(S.poll_busy, 1) << "a step that sends nothing keeps the keyboard";
}

TEST_F(SchedulerTest, OlderTerminalsAreNeverAskedForXfe) {
    const char* ids[] = {"MVX-740 SW_2.03", "740R SW_1.00"};
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        S.current_screen = screen_commutil;
        S.devices[device_unit_a].id = id;
        S.devices[device_unit_a].no_comm = 0;
        // With step 9 behind it, Unit A has one question left in its comm/util slot, the one that
        // these identifications rule out. The scheduler then closes the slot without sending.
        S.devices[device_unit_a].poll_step = 9;
        S.devices[device_unit_a].slot_done = 0;
        // Tick 8 with the RSU's slot done puts the call into Unit A's slot. These values are set
        // for each identification, because the call changes slot_done and poll_busy.
        S.half_second_ticks = 8;
        S.devices[device_rsu].slot_done = 1;
        S.poll_busy = 1;
        EXPECT_TRUE(run_poll_scheduler());
        EXPECT_EQ(S.awaiting_reply, 0);
        EXPECT_EQ(S.poll_busy, 0) << "the keyboard is released";
        EXPECT_EQ(S.devices[device_unit_a].slot_done, 1);
        // The skip closes Unit A's slot alone; Unit B still has its turn.
        EXPECT_EQ(S.devices[device_unit_b].slot_done, 0);
    }
}

TEST_F(SchedulerTest, NothingIsPolledWhileAReplyOrChangeIsOutstandingOrOffTheParameterScreens) {
    struct Case {
        const char* name;
        int screen;
        bool awaiting, change;
    };
    // Each row holds a single obstacle, so a failure points to the condition that no longer works.
    const Case cases[] = {
        {"reply awaited", 1, true, false},
        {"change in progress", 1, false, true},
        {"terminal screen", 4, false, false},
        {"fault log screen", 5, false, false},
        {"key screen", 6, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        S.current_screen = static_cast<uint8_t>(c.screen);
        S.awaiting_reply = c.awaiting;
        S.change_in_progress = c.change;
        // Drops the bytes recorded earlier, so that transmitted can hold only what this call
        // sends.
        vp.serial(0).clear_record();
        EXPECT_FALSE(run_poll_scheduler());
        EXPECT_TRUE(vp.serial(0).transmitted.empty());
        // A refused call must not use up a step, or a question would be left out once polling
        // resumes.
        EXPECT_EQ(S.devices[device_rsu].poll_step, 1);
    }
}

// A change held open past the tick count's range (it wraps after 64 s):
// once it ends the cycle starts again at once, not when the count has
// climbed back from its wrap.
TEST_F(SchedulerTest, ATickCountWrappedWhilePollingWasHeldRestartsTheCycle) {
    // The count is a signed byte, so 127 is followed by -128, and -100 lies 28 ticks after the
    // wrap. Climbing from there to the cycle's end at 24 would take 124 ticks, or 62 seconds, with
    // every slot already done.
    for (DeviceState& d : S.devices) d.slot_done = 1;
    S.half_second_ticks = -100;
    EXPECT_TRUE(run_poll_scheduler());
    EXPECT_EQ(S.half_second_ticks, 0);
}

TEST_F(SchedulerTest, ReplyTimeOutReportsTheDeviceAndMovesTheCycleOn) {
    struct Case {
        const char* name;
        int screen, pending;
        bool change;
        int no_comm_column;  // -1 none
        int t_after;
        int report_col;      // 0 none
    };
    // A time-out moves the count to the start of the next slot, which drops the silent device's
    // remaining questions for this cycle: 8 after the RSU, 16 after Unit A, and 24, the end of the
    // cycle, after Unit B. In the last three rows no device is blamed and the count stays at 3,
    // because the lost reply belonged to a change, to the terminal screen or to a command with
    // code 0.
    const Case cases[] = {
        {"RSU", 1, poll_rsu_operating_status, false, 0, 8, 7},
        {"RSU on comm/util", 3, poll_rsu_lock_state, false, 0, 8, 7},
        {"Unit A", 1, poll_unit_a_lock_state, false, 1, 16, 37},
        {"Unit A pre-select", 2, poll_unit_a_preselect_settings, false, 1, 16, 37},
        {"Unit B", 1, poll_unit_b_programmed_channels, false, 2, 24, 63},
        {"change in progress", 1, poll_unit_a_operating_status, true, -1, 3, 0},
        {"terminal screen", 4, poll_unit_a_operating_status, false, -1, 3, 0},
        {"operator command, no poll code", 1, 0, false, -1, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::clear_screen();
        S.current_screen = static_cast<uint8_t>(c.screen);
        S.pending_command = static_cast<uint8_t>(c.pending);
        S.change_in_progress = c.change;
        S.devices[device_unit_a].change_pending = c.change;
        // All three start as answering, with the id "ok", so that a report written to the wrong
        // device shows.
        for (DeviceState& device : S.devices) {
            device.no_comm = 0;
            device.id = "ok";
        }
        S.half_second_ticks = 3;
        S.poll_busy = S.awaiting_reply = 1;
        S.reply_timed_out = 1;
        // The handler is called directly and not through the scheduler, so the thresholds it moves
        // the count to are computed first.
        compute_slot_thresholds();
        S.command_buffer = "<2/ET_\r";
        // Puts a command under way before the time-out is handled; reply_timer has to be 0
        // afterwards.
        transmit_command();
        handle_reply_timeout();
        EXPECT_EQ(S.half_second_ticks, c.t_after);
        for (int d = 0; d < 3; ++d) {
            EXPECT_EQ(S.devices[d].no_comm, d == c.no_comm_column ? 1 : 0) << d;
            EXPECT_EQ(S.devices[d].id.view(), d == c.no_comm_column ? "No Communication " : "ok") << d;
        }
        if (c.report_col) {
            // Screen columns count from 1 and substr from 0, hence the - 1. With its trailing
            // space the text is 17 characters long, the same as "Duplicate Address", which appears
            // in the same place, so either one fully covers the other.
            EXPECT_EQ(row(2).substr(static_cast<std::size_t>(c.report_col - 1), 17), "No Communication ");
            EXPECT_EQ(vp.colour_at(2, c.report_col), S.alert_text_colour);
        } else {
            EXPECT_EQ(row(2).find("No Communication"), std::string::npos);
        }
        // The clean-up is the same whether or not a device was reported. change_in_progress or
        // awaiting_reply left set would keep the scheduler from polling.
        EXPECT_EQ(S.change_in_progress, 0);
        EXPECT_EQ(S.devices[device_unit_a].change_pending, 0);
        EXPECT_EQ(S.reply_timed_out, 0);
        EXPECT_EQ(S.awaiting_reply, 0);
        EXPECT_EQ(S.poll_busy, 0);
        EXPECT_EQ(S.reply_timer, 0);
    }
}

TEST_F(SchedulerTest, UnitsSharingAnAddressAreNotPolled) {
    struct Case {
        const char *rsu, *a, *b;
        int t;
        int column;  // the unit found duplicate
    };
    // A shared address is reported in the slot of the unit concerned. With 2 and 2, Unit A is
    // marked at tick 8 and Unit B at tick 16, each in its own turn.
    const Case cases[] = {
        {"1", "1", "3", 8, 1},   // Unit A at the RSU's address
        {"1", "2", "2", 8, 1},   // Unit A at Unit B's
        {"1", "2", "2", 16, 2},  // and Unit B at Unit A's
        {"3", "2", "3", 16, 2},  // Unit B at the RSU's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rsu) + c.a + c.b);
        platform::clear_screen();
        use_addresses(c.rsu, c.a, c.b);
        // Only the slot under test is left open, so the call cannot serve another device first.
        S.devices[device_rsu].slot_done = 1;
        S.devices[device_unit_a].slot_done = c.column == 1 ? 0 : 1;
        S.devices[device_unit_b].slot_done = c.column == 2 ? 0 : 1;
        S.devices[device_unit_a].no_comm = S.devices[device_unit_b].no_comm = 0;
        // Describes a unit in the middle of its questions, so that both the change of no_comm to 1
        // and the untouched step can be seen.
        S.devices[device_unit_a].poll_step = S.devices[device_unit_b].poll_step = 3;
        S.poll_busy = 0;
        S.half_second_ticks = static_cast<int8_t>(c.t);
        // An arbitrary place that the report has to return to after writing on row 2, just as it
        // has to put the normal text colour back.
        platform::set_text_position(5, 5);
        vp.serial(0).clear_record();
        EXPECT_TRUE(run_poll_scheduler());
        EXPECT_TRUE(vp.serial(0).transmitted.empty());
        const int col = c.column == 1 ? 37 : 63;
        EXPECT_EQ(row(2).substr(static_cast<std::size_t>(col - 1), 17), "Duplicate Address");
        EXPECT_EQ(vp.colour_at(2, col), S.alert_text_colour);
        EXPECT_EQ(platform::get_text_colour(), S.normal_text_colour);
        EXPECT_EQ(platform::get_text_position().row, 5);
        EXPECT_EQ(S.devices[c.column].no_comm, 1);
        EXPECT_EQ(S.devices[c.column].slot_done, 1);
        EXPECT_EQ(S.devices[c.column].poll_step, 3) << "step not advanced";
        EXPECT_EQ(S.poll_busy, 0);
    }
}

TEST_F(SchedulerTest, PollIndicatorMarksTheSlotServed) {
    struct Case {
        int screen, slot;
    };
    // On the pre-select screen the RSU position is left alone.
    const Case cases[] = {{1, 1}, {1, 2}, {1, 3}, {3, 2}, {3, 3}, {2, 2}, {2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen) + "/" + std::to_string(c.slot));
        S.current_screen = static_cast<uint8_t>(c.screen);
        platform::clear_screen();
        platform::set_text_position(24, 9);
        // 61 letters from column 9 reach column 69, the end of the nine-character field at 61. All
        // three fields then hold O's, and one that was blanked can be told from one left alone.
        platform::out_text(std::string(61, 'O'));
        platform::set_text_position(3, 3);
        draw_poll_indicator(c.slot);
        const std::string shown = row(24);
        const int col = c.slot == 1 ? 9 : c.slot == 2 ? 35 : 61;
        EXPECT_EQ(shown.substr(static_cast<std::size_t>(col - 1), 9), "*Polling*");
        for (int other : {9, 35, 61}) {
            if (other == col) continue;
            // The one combination in which the O's must remain. Any other field not being served
            // must be blank, or the mark of an earlier slot would stay beside the new one.
            const bool kept = c.screen == 2 && other == 9;
            const std::string cell = shown.substr(static_cast<std::size_t>(other - 1), 9);
            EXPECT_EQ(cell == "         ", !kept) << other << ": " << cell;
        }
        EXPECT_EQ(platform::get_text_position().row, 3);
    }
}

TEST_F(SchedulerTest, FaultStatusReReadVisitsEachDeviceWithCommunication) {
    struct Case {
        int redundant;
        int silent;  // column without communication, -1 none
        const char* log;
    };
    // The order is RSU, Unit B, Unit A, with codes 4, 12 and 8. A silent device uses up a call
    // without sending, logged as "-", and a further call after the last device clears the request,
    // logged as "done". A single system starts at step 2, which is Unit A.
    const Case cases[] = {
        {1, -1, "4 12 8 done "},
        {1, 2, "4 - 8 done "},
        {1, 0, "- 12 8 done "},
        {0, -1, "8 done "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.redundant) + " " + std::to_string(c.silent));
        S.redundant_flag = static_cast<uint8_t>(c.redundant);
        S.fault_reread_step = c.redundant ? 0 : 2;
        S.devices[device_rsu].no_comm = c.silent == 0;
        S.devices[device_unit_a].no_comm = c.silent == 1;
        S.devices[device_unit_b].no_comm = c.silent == 2;
        S.fault_reread_requested = 1;
        S.current_screen = screen_status;
        std::string log;
        // No row needs more than four calls. Six leave room for a surplus one to show up in the
        // log, and still end the loop if the request is never cleared.
        for (int i = 0; i < 6 && S.fault_reread_requested; ++i) {
            // Cleared so that the code in the log must come from this call and not from the one
            // before.
            S.pending_command = 0;
            EXPECT_TRUE(run_poll_scheduler());
            EXPECT_EQ(S.reply_screen, screen_status);
            if (S.awaiting_reply) {
                log += std::to_string(S.pending_command) + " ";
                answer();
            } else {
                log += S.fault_reread_requested ? "- " : "done ";
            }
        }
        EXPECT_EQ(log, c.log);
        // The step has to be back at its starting value, or the next request would leave devices
        // out.
        EXPECT_EQ(S.fault_reread_step, c.redundant ? 0 : 2);
    }
}

TEST_F(SchedulerTest, StatusReReadPausesOneSecondThenReadsTheUnit) {
    for (int unit : {1, 2}) {
        SCOPED_TRACE(unit);
        S.status_reread_unit = static_cast<uint8_t>(unit);
        S.fault_reread_requested = 1;  // the status re-read goes first
        vp.serial(0).clear_record();
        // Taken right before the call, since the pause happens inside it; the first serial call
        // recorded afterwards marks its end.
        const int64_t from = vp.now_ns();
        EXPECT_TRUE(run_poll_scheduler());
        EXPECT_EQ(S.pending_command, unit == 1 ? poll_unit_a_operating_status : poll_unit_b_operating_status);
        EXPECT_EQ(S.polled_device, unit);
        // Cleared by this one call, so that a request leads to a single reading.
        EXPECT_EQ(S.status_reread_unit, 0);
        EXPECT_EQ(vp.serial(0).transmitted, unit == 1 ? "<2/PACOS_\r" : "<3/PACOS_\r");
        const int64_t sent_at = vp.serial(0).calls.front().t_ns;
        // Any wait above half a second and up to a full second passes, so the exact length is left
        // open.
        EXPECT_GT(sent_at - from, 500 * ms);
        EXPECT_LE(sent_at - from, 1000 * ms);
        // Clears awaiting_reply, so that the round for Unit B begins with no reply outstanding.
        answer();
    }
}

}  // namespace
}  // namespace korvan::test
