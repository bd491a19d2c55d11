/*
 * Installs a transmit handler that feeds the station and delivers each answer delay_ns after the
 * burst's end.
 */
#include "sim/connect.h"

namespace korvan::sim {

void connect(Station& station, platform::VirtualSerialPort& port) {
    port.on_transmit = [&station, &port](std::string_view bytes, const LineSettings& line, int64_t end_ns) {
        for (const Answer& a : station.feed(bytes, line)) port.deliver(a.bytes, end_ns + a.delay_ns, a.line);
    };
}

}  // namespace korvan::sim
