#include "app/state.h"
#include "screens/screens.h"

namespace korvan {

StatusTable initial_status_fields() { return {}; }
PreselectTable initial_preselect_fields() { return {}; }
CommUtilTable initial_commutil_fields() { return {}; }

const char* const fault_texts[3][26] = {};
DisplayField& selected_field() { return S.status_fields[0][0]; }
DisplayField& field_at(int, int) { return S.status_fields[0][0]; }
void goto_selected_field() {}
void erase_selected_field() {}
void erase_selected_field_start() {}
void mark_all_fields_for_redraw() {}
void clear_fault_latches() {}

}  // namespace korvan
