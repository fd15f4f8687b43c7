// The whole desktop program (Qt windows, the toolkit's real message boxes)
// on real libusb and the USB backend, against an emulated FT232R, sent
// SIGTERM or SIGHUP as the chip receives its first EEPROM write: the
// upgrade finishes, the latency timer is put back, and the program ends
// once the box after the writes has closed by itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "D2XXUnitnew.h"
#include "Unit1.h"
#include "chip_images.h"
#include "controller_image.h"
#include "ee_image.h"
#include "qt_controls.h"
#include "usb_testbed.h"
#include "whole_program.h"
#include "whole_program_over_usb.h"

namespace {

using d2xx::eeprom::Image;
using testing_support::ToolkitBoxes;
using usbemu::SerialPortState;

struct Stop {
    const char* name;
    int signal;
};
void PrintTo(const Stop& stop, std::ostream* os) { *os << stop.name; }

class ProgramStopOverUsb
    : public testing_support::WholeProgramOverUsb<::testing::TestWithParam<Stop>> {};

TEST_P(ProgramStopOverUsb, FinishesTheUpgradePutsTheTimerBackThenEnds) {
    const Image old = d2xx::sim::makeControllerImage();
    usbemu::Ft232rChip& chip = bus->plug(old, 1, 2);
    // A program on the serial port left it so.
    constexpr SerialPortState kPortInUse{
        .dtr = true, .rts = true, .flowControl = 0x0100, .latencyTimer = 5, .purges = 0};
    chip.setSerialPort(kPortInUse);
    std::atomic<bool> sent{false};
    chip.onEepromWrite([&sent, signal = GetParam().signal](std::size_t before) {
        if (before == 0) sent = kill(getpid(), signal) == 0;
    });

    ToolkitBoxes boxes;
    boxes.whileUp = [](const forms::Box& box) -> std::function<void()> {
        if (box.text == "Upgraded") return nullptr;  // left for the program to close
        return ToolkitBoxes::PressOk;
    };
    bool upgradeReturned = false;
    const int code = testing_support::RunWholeProgram([&] {
        testing_support::Press(ui::Form1->Button3);
        testing_support::Press(ui::Form1->Button1);
        upgradeReturned = true;
    });
    chip.onEepromWrite(nullptr);

    EXPECT_TRUE(sent);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(upgradeReturned);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"Found Controller: USB Temperature Controller",
                                                     "Old USB Configuration found", "Upgraded"}));
    EXPECT_EQ(chip.eeprom(), testsupport::UpgradedImage(old));
    EXPECT_EQ(chip.serialPort(), kPortInUse) << "the latency timer put back, nothing else touched";
    EXPECT_EQ(chip.requestCount("set latency (0x09)"), 2u);
}

INSTANTIATE_TEST_SUITE_P(TerminalClosedOrShutDown, ProgramStopOverUsb,
                         ::testing::Values(Stop{"Sigterm", SIGTERM}, Stop{"Sighup", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
