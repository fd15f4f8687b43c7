// The whole program asked to end by a signal (SIGINT, SIGTERM, SIGHUP) at
// each moment that matters, with the toolkit's real message boxes and their
// loops: in the middle of the writes it finishes the upgrade and closes the
// box that follows; while the box before the writes is up it ends without
// writing; idle it ends at once. Each test makes its own application
// object, as the program does.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "D2XXUnitnew.h"
#include "Unit1.h"
#include "chip_images.h"
#include "controller_image.h"
#include "driver_core.h"
#include "ee_image.h"
#include "first_write_hook.h"
#include "qt_controls.h"
#include "sim_bus.h"
#include "whole_program.h"
#include "window.h"

namespace {

namespace sim = d2xx::sim;
using d2xx::eeprom::Image;
using testing_support::Press;
using testing_support::RunWholeProgram;
using testing_support::ToolkitBoxes;
using Texts = std::vector<std::string>;

struct Stop {
    const char* name;
    int signal;
};
void PrintTo(const Stop& stop, std::ostream* os) { *os << stop.name; }

class EndRequest : public ::testing::TestWithParam<Stop> {
protected:
    void SetUp() override {
        testing_support::PrepareWholeProgram();
        D2XXUnitnew::ResetToStartUp();
        sim::reset();
        d2xx::core::useBackend(&bus);
        chip = sim::attach(old);
    }
    void TearDown() override {
        d2xx::core::useBackend(nullptr);
        D2XXUnitnew::ResetToStartUp();
        sim::reset();
    }

    std::size_t writeRequests() const { return sim::requestCount(chip, sim::Request::EepromWrite); }

    const Image old = sim::makeControllerImage();
    // The signal raised in the program's own process in the middle of the
    // writes.
    testsupport::FirstWriteHook bus{[signal = GetParam().signal] { raise(signal); }};
    sim::ChipId chip = -1;
    ToolkitBoxes boxes;
};

const Texts kBeforeTheWrites = {"Found Controller: USB Temperature Controller",
                                "Old USB Configuration found"};

TEST_P(EndRequest, DuringTheWritesTheUpgradeFinishesThenTheProgramEnds) {
    // The box after the writes is left for the program to close.
    boxes.whileUp = [](const forms::Box& box) -> std::function<void()> {
        if (box.text == "Upgraded") return nullptr;
        return ToolkitBoxes::PressOk;
    };
    bool upgradeReturned = false;
    const int code = RunWholeProgram([&] {
        Press(ui::Form1->Button3);  // Look for Device
        Press(ui::Form1->Button1);  // Upgrade
        upgradeReturned = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(bus.ran());
    EXPECT_TRUE(upgradeReturned) << "the program ended in the middle of the upgrade";
    Texts seen = kBeforeTheWrites;
    seen.push_back("Upgraded");
    EXPECT_EQ(boxes.texts, seen);
    EXPECT_EQ(sim::image(chip), testsupport::UpgradedImage(old));
}

TEST_P(EndRequest, WhileTheBoxBeforeTheWritesIsUpTheProgramEndsWritingNothing) {
    const int signal = GetParam().signal;
    boxes.whileUp = [signal](const forms::Box& box) -> std::function<void()> {
        if (box.text == "Old USB Configuration found") return [signal] { raise(signal); };
        return ToolkitBoxes::PressOk;
    };
    bool upgradeReturned = false;
    const int code = RunWholeProgram([&] {
        Press(ui::Form1->Button3);
        Press(ui::Form1->Button1);
        upgradeReturned = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(upgradeReturned);
    EXPECT_EQ(boxes.texts, kBeforeTheWrites);
    EXPECT_EQ(writeRequests(), 0u);
    EXPECT_EQ(sim::image(chip), old);
}

TEST_P(EndRequest, IdleTheProgramEndsAtOnce) {
    const int signal = GetParam().signal;
    bool requested = false;
    const int code = RunWholeProgram([&] {
        raise(signal);
        // Taken up in the loop, not in the middle of this handler.
        requested = forms::EndRequested();
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(requested);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(writeRequests(), 0u);
    EXPECT_FALSE(forms::EndRequested()) << "the next program starts not asked";
}

INSTANTIATE_TEST_SUITE_P(EachSignal, EndRequest,
                         ::testing::Values(Stop{"Sigint", SIGINT}, Stop{"Sigterm", SIGTERM},
                                           Stop{"Sighup", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
