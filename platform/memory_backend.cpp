// The memory backend of the tests: shows nothing, reads no keys. The page
// itself holds the text grid and the pixels and writes PNGs.
#include "platform/display_backend.h"

namespace korvan::platform {

namespace {

class MemoryBackend final : public DisplayBackend {
public:
    explicit MemoryBackend(bool blinks_cursor) : blinks_cursor_(blinks_cursor) {}
    bool open(int) override { return true; }
    void close() override {}
    void present(const GraphicsPage&) override {}
    void pump(KeyQueue&, bool&) override {}
    int adapter() const override { return 3; }
    bool shows_blink_steps() const override { return !blinks_cursor_; }

private:
    bool blinks_cursor_;
};

}  // namespace

std::unique_ptr<DisplayBackend> make_memory_backend(bool blinks_cursor) {
    return std::make_unique<MemoryBackend>(blinks_cursor);
}

}  // namespace korvan::platform
