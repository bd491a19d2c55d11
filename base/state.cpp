/*
 * Holds the program's one state and resets it whole.
 */
#include "base/state.h"

namespace korvan {

State S;

// Also empties station_listeners and releases S's shared pointers.
void reset_state() { S = State{}; }

}  // namespace korvan
