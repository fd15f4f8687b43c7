// The whole desktop program (Qt windows, the toolkit's real message boxes)
// on real libusb and the USB backend, against emulated FT232R chips: several
// controllers, an ordinary FTDI adapter beside one, and what the program
// says to do next, as the user presses its buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "D2XXUnitnew.h"
#include "Unit1.h"
#include "chip_images.h"
#include "controller_image.h"
#include "qt_controls.h"
#include "usb_testbed.h"
#include "whole_program.h"
#include "whole_program_over_usb.h"

namespace {

using d2xx::eeprom::Image;
using testing_support::Press;
using testing_support::ToolkitBoxes;
using Texts = std::vector<std::string>;

Image Old() { return d2xx::sim::makeControllerImage(); }
Image Upgraded() { return testsupport::UpgradedImage(Old()); }

class ProgramOverUsb : public testing_support::WholeProgramOverUsb<> {
protected:
    // Start the program, press each button in turn, close the main window;
    // every box is answered. The boxes' texts, in order.
    Texts Run(const std::vector<forms::Button * ui::TForm1::*>& presses) {
        ToolkitBoxes boxes;
        const int code = testing_support::RunWholeProgram([&] {
            for (const auto button : presses) Press(ui::Form1->*button);
            ui::Form1->Close();
        });
        EXPECT_EQ(code, 0);
        return boxes.texts;
    }

    static bool Says(const std::string& text, const char* phrase) {
        return text.find(phrase) != std::string::npos;
    }

    static constexpr auto kLook = &ui::TForm1::Button3;
    static constexpr auto kUpgrade = &ui::TForm1::Button1;
};

TEST_F(ProgramOverUsb, TwoOldControllersTwoUpgradesLeaveBothExactlyUpgraded) {
    usbemu::Ft232rChip& first = bus->plug(Old(), 1, 2);
    usbemu::Ft232rChip& second = bus->plug(Old(), 1, 3);
    const Texts texts = Run({kLook, kUpgrade, kUpgrade});

    ASSERT_EQ(texts.size(), 8u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "Found Controller: USB Temperature Controller");
    EXPECT_TRUE(Says(texts[1], "2 controllers are plugged in")) << texts[1];
    for (const std::size_t press : {2u, 5u}) {
        EXPECT_EQ(texts[press], "Old USB Configuration found");
        EXPECT_EQ(texts[press + 1], "Upgraded");
        EXPECT_TRUE(Says(texts[press + 2], "Unplug it and plug it back in now"))
            << texts[press + 2];
    }
    EXPECT_EQ(first.eeprom(), Upgraded());
    EXPECT_EQ(second.eeprom(), Upgraded());
}

TEST_F(ProgramOverUsb, AnUpgradedControllerPluggedInBeforeAnOldOneIsPassedOver) {
    usbemu::Ft232rChip& upgraded = bus->plug(testsupport::ControllerImage(0x6001), 1, 2);
    usbemu::Ft232rChip& old = bus->plug(Old(), 1, 3);
    const Texts texts = Run({kLook, kUpgrade});

    ASSERT_EQ(texts.size(), 5u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "Found Controller: USB Temperature Controller") << "the old one";
    EXPECT_TRUE(Says(texts[1], "2 controllers are plugged in")) << texts[1];
    EXPECT_EQ(texts[2], "Old USB Configuration found");
    EXPECT_EQ(texts[3], "Upgraded");
    EXPECT_EQ(old.eeprom(), Upgraded());
    EXPECT_EQ(upgraded.requestCount("EEPROM read (0x90)"), 0u);
    EXPECT_EQ(upgraded.eepromWriteRequests(), 0u);
}

// An ordinary FTDI adapter on a lower address than an old controller: the
// controller is the device named, the adapter is never read, and Upgrade
// upgrades the controller.
TEST_F(ProgramOverUsb, AnOrdinaryFtdiAdapterBesideAControllerIsNotCalledOne) {
    usbemu::Ft232rChip& adapter = bus->plug(testsupport::UnrelatedCableImage(), 1, 2);
    usbemu::Ft232rChip& controller = bus->plug(Old(), 1, 3);
    const Texts texts = Run({kLook, kUpgrade});

    ASSERT_EQ(texts.size(), 4u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "Found Controller: USB Temperature Controller");
    EXPECT_EQ(texts[1], "Old USB Configuration found");
    EXPECT_EQ(texts[2], "Upgraded");
    EXPECT_EQ(controller.eeprom(), Upgraded());
    EXPECT_EQ(adapter.requestCount("EEPROM read (0x90)"), 0u);
    EXPECT_EQ(adapter.eepromWriteRequests(), 0u);

    // Alone, it is named as the search names any device, and then said to
    // be no controller.
    bus->unplug(controller);
    const Texts alone = Run({kLook});
    ASSERT_EQ(alone.size(), 2u) << ::testing::PrintToString(alone);
    EXPECT_EQ(alone[0], "Found Controller: USB-Serial Cable");
    EXPECT_TRUE(Says(alone[1], "is not a Quorvex controller")) << alone[1];
    EXPECT_TRUE(Says(alone[1], "Nothing was written")) << alone[1];
}

// What the user is told to do, over real libusb: a device node the user
// may not open, and a controller pulled out in the middle of its writes.
TEST_F(ProgramOverUsb, SaysWhyAControllerCannotBeOpenedAndWhatFixesIt) {
    usbemu::Ft232rChip& chip = bus->plug(Old(), 1, 2);
    bus->refuseOpen(chip, EACCES);
    const Texts texts = Run({kLook, kUpgrade});

    ASSERT_EQ(texts.size(), 6u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "GetFTDeviceDescription - Device not opened...");
    EXPECT_EQ(texts[1], "Found Controller: ");
    for (const std::size_t guidance : {2u, 5u}) {
        EXPECT_TRUE(Says(texts[guidance], "LIBUSB_ERROR_ACCESS")) << texts[guidance];
        EXPECT_TRUE(Says(texts[guidance], "60-thermaport.rules")) << texts[guidance];
        EXPECT_TRUE(Says(texts[guidance], "Nothing was read or written")) << texts[guidance];
    }
    EXPECT_EQ(texts[3], "Open_USB_Device_By_Serial_Number - Device not opened...");
    EXPECT_EQ(texts[4], "Error Opening");
}

TEST_F(ProgramOverUsb, AControllerUnpluggedWhileWrittenIsToldToBePluggedInAndUpgradedAgain) {
    usbemu::Ft232rChip& chip = bus->plug(Old(), 1, 2);
    chip.vanishAfterWrites(3);  // the id pair has landed
    const Texts texts = Run({kLook, kUpgrade});

    ASSERT_EQ(texts.size(), 4u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[1], "Old USB Configuration found");
    EXPECT_EQ(texts[2], "FT_EE_Program - Device not found...");
    EXPECT_TRUE(Says(texts[3], "went away while its settings were being changed")) << texts[3];
    EXPECT_TRUE(Says(texts[3], "Part of the change may have been written")) << texts[3];

    // Plugged back in, it comes up cut short, and Upgrade finishes it.
    bus->replug(chip);
    D2XXUnitnew::ResetToStartUp();
    const Texts again = Run({kLook, kUpgrade});
    ASSERT_GE(again.size(), 4u) << ::testing::PrintToString(again);
    EXPECT_EQ(again[0], "Found Controller: FT232R USB UART");
    EXPECT_TRUE(Says(again[1], "may be a controller whose upgrade was cut short")) << again[1];
    EXPECT_EQ(again[again.size() - 2], "Upgraded");
    EXPECT_EQ(chip.eeprom(), Upgraded());
}

}  // namespace
