// The memory backend of the tests: shows nothing, reads no keys. The page
// itself holds the text grid and the pixels and writes PNGs.
#include "platform/display_backend.h"

namespace korvan::platform {

namespace {

class MemoryBackend final : public DisplayBackend {
public:
    bool open(int) override { return true; }
    void close() override {}
    void present(const GraphicsPage&) override {}
    void pump(KeyQueue&, bool&) override {}
    int adapter() const override { return 3; }
};

}  // namespace

std::unique_ptr<DisplayBackend> make_memory_backend() { return std::make_unique<MemoryBackend>(); }

}  // namespace korvan::platform
