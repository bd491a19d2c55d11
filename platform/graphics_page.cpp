#include "platform/graphics_page.h"

namespace korvan::platform {

void GraphicsPage::set_mode(int mode) { mode_ = mode; }
void GraphicsPage::set_clip_region(int, int, int, int) {}
void GraphicsPage::clear_screen() {}
void GraphicsPage::set_text_position(int, int) {}
void GraphicsPage::set_text_window(int, int, int, int) {}
void GraphicsPage::scroll_text_window(int) {}
void GraphicsPage::out_text(std::string_view) {}
void GraphicsPage::move_to(int x, int y) { cur_x_ = x; cur_y_ = y; }
void GraphicsPage::line_to(int, int) {}
void GraphicsPage::rectangle(bool, int, int, int, int) {}
void GraphicsPage::arc(int, int, int, int, int, int) {}
void GraphicsPage::flood_fill(int, int, int) {}
uint8_t GraphicsPage::pixel(int, int) const { return 0; }
const GridCell& GraphicsPage::cell(int, int) const {
    static const GridCell blank{};
    return blank;
}
bool GraphicsPage::cell_has_graphics(int, int) const { return false; }
std::string GraphicsPage::row_text(int) const { return std::string(cols, ' '); }
uint32_t GraphicsPage::rgb(int) const { return 0; }
bool GraphicsPage::write_png(const std::string&, int) const { return false; }
void GraphicsPage::plot(int, int, int) {}
void GraphicsPage::draw_glyph(int, int, unsigned char, int) {}

}  // namespace korvan::platform
