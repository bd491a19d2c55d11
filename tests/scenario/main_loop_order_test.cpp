// The page is shown when the program is about to wait, so drawing never sits
// between an answer and the command that follows it: at the instant a
// command is written, no presentation has come before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/platform_impl.h"
#include "sim/connect.h"
#include "sim/control.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

class MainLoopOrder : public KorvanTest {
protected:
    struct Shown {
        int64_t t;
        size_t writes;  // commands written before it
    };
    // The memory display, noting when each presentation happens.
    struct Recorder : platform::DisplayBackend {
        explicit Recorder(MainLoopOrder& o) : owner(o) {}
        bool open(int) override { return true; }
        void close() override {}
        void present(const platform::GraphicsPage&) override {
            owner.shown.push_back({owner.vp.now_ns(), owner.writes().size()});
        }
        void pump(platform::KeyQueue&, bool&) override {}
        int adapter() const override { return 3; }
        MainLoopOrder& owner;
    };

    std::vector<int64_t> writes() {
        std::vector<int64_t> w;
        for (const auto& c : vp.serial(0).calls)
            if (c.op == "write") w.push_back(c.t_ns);
        return w;
    }

    sim::Station station = sim::Station::redundant();
    std::vector<Shown> shown;
};

TEST_F(MainLoopOrder, NoPresentationBetweenAnAnswerAndTheNextCommand) {
    sim::connect(station, vp.serial(0));
    start_program(ini_text(1, 1, 0, 0, 0, 0));
    platform::installed_platform()->backend = std::make_unique<Recorder>(*this);
    control(station, "fault unit_a HPA on");
    run_for(14 * seconds);
    control(station, "silence rsu");  // time-outs too
    run_for(10 * seconds);
    const std::vector<int64_t> w = writes();
    ASSERT_GT(w.size(), 20u);
    ASSERT_GT(shown.size(), 20u);
    for (size_t k = 0; k < w.size(); ++k) {
        const bool before = std::any_of(shown.begin(), shown.end(),
                                        [&](const Shown& s) { return s.t == w[k] && s.writes == k; });
        EXPECT_FALSE(before) << "the page was drawn just before command " << k << " at " << w[k] << " ns";
    }
}

}  // namespace
}  // namespace korvan::test
