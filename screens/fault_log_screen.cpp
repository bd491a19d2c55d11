#include "screens/screens.h"

namespace korvan {

void open_fault_log() {}
void count_faults() {}
void draw_fault_log_screen() {}
void draw_fault_log_boxes() {}
void draw_fault_list() {}
void draw_fault_line(const FaultRecord&, int) {}
void highlight_selected_fault() {}
void unhighlight_selected_fault() {}
void select_newer_fault() {}
void select_older_fault() {}
void clear_selected_fault() {}
void clear_all_faults() {}

}  // namespace korvan
