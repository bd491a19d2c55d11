// The splash screen: an earth-station emblem, the program's name and
// version, the maker's lines and a prompt that waits a few seconds for a key.
#include "app/app.h"
#include "base/state.h"
#include "platform/platform.h"
#include "screens/screens.h"

namespace korvan {

namespace {

constexpr int splash_ticks = 9;

// The emblem is laid out on the 640 x 480 page; a 200-line mode squeezes it.
int ys(int y) { return S.screen_height_px > 0 ? y * S.screen_height_px / 480 : y; }

void line(int x1, int y1, int x2, int y2) {
    platform::move_to(x1, ys(y1));
    platform::line_to(x2, ys(y2));
}

void arc(int cx, int cy, int rx, int ry, int from_deg, int to_deg) {
    platform::arc(cx, ys(cy), rx, ys(ry), from_deg, to_deg);
}

void fill(int x, int y, int colour, int boundary) {
    platform::set_colour(colour);
    platform::flood_fill(x, ys(y), boundary);
}

// A dish on its pedestal, its feed on three struts, a satellite above and
// the arcs of the link between them, in a framed box.
void draw_emblem() {
    platform::set_colour(S.border_colour);
    platform::rectangle(false, 135, ys(60), 465, ys(290));
    fill(300, 175, S.background_colour, S.border_colour);

    platform::set_colour(S.splash_colour);
    line(150, 265, 450, 265);                // the ground
    arc(250, 170, 90, 45, 180, 360);         // the bowl of the dish
    line(160, 170, 340, 170);                // its rim
    line(250, 216, 220, 264);                // the pedestal
    line(250, 216, 280, 264);
    line(220, 264, 280, 264);
    line(175, 168, 250, 111);                // the feed struts
    line(325, 168, 250, 111);
    line(250, 168, 250, 111);
    arc(250, 104, 7, 7, 0, 360);             // the feed horn
    for (int r = 25; r <= 55; r += 15) arc(262, 92, r, r, 20, 70);  // the uplink
    arc(395, 90, 12, 12, 0, 360);            // the satellite
    line(365, 84, 383, 84);                  // its solar panels
    line(365, 96, 383, 96);
    line(365, 84, 365, 96);
    line(407, 84, 425, 84);
    line(407, 96, 425, 96);
    line(425, 84, 425, 96);

    fill(250, 195, S.splash_colour, S.splash_colour);   // the bowl
    fill(250, 245, S.border_colour, S.splash_colour);   // the pedestal
    fill(250, 104, S.splash_colour, S.splash_colour);   // the horn
    fill(395, 90, S.border_colour, S.splash_colour);    // the satellite body
    fill(374, 90, S.splash_colour, S.splash_colour);    // the panels
    fill(416, 90, S.splash_colour, S.splash_colour);
}

}  // namespace

void show_splash_screen() {
    draw_emblem();
    platform::set_text_window(1, 1, 28, 79);
    write_text_at(20, 30, "KORVAN  Version 1.8");
    write_lines(22, 20,
                {"Korvan Systems Ltd.", "Earth Station Products Division", "14 Harbour Road, Aberdeen AB11 5QT",
                 "Tel. +44 1224 555 0170", "Fax  +44 1224 555 0171"});
    write_at(27, 25, "Strike any key when ready . . . ", S.value_text_colour);

    start_tick_count();
    wait_for_key_or_ticks(splash_ticks);
    if (platform::key_waiting()) discard_keystroke();
}

}  // namespace korvan
