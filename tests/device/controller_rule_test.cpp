// The one rule for which devices are our controllers, by what a device
// reports unopened and, for one that may be a controller cut short, by its
// EEPROM image.
#include <gtest/gtest.h>

#include <string>

#include "ControllerRule.h"
#include "chip_images.h"

namespace {

using workflow::DeviceKind;

TEST(ControllerRule, ByWhatADeviceReportsUnopened) {
    struct Case {
        const char* name;
        std::uint16_t vendorId, productId;
        bool isFt232r;
        std::string serial;
        DeviceKind kind;
    };
    const Case cases[] = {
        {"an old controller", 0x0403, 0xD4C0, true, "Q1000001", DeviceKind::Controller},
        {"an old controller with its serial number off", 0x0403, 0xD4C0, true, "",
         DeviceKind::Controller},
        {"an upgraded controller", 0x0403, 0x6001, true, "Q1000001", DeviceKind::Controller},
        {"an FT232R with the chip's defaults: cut short, or not ours", 0x0403, 0x6001, true, "",
         DeviceKind::PerhapsCutShort},
        {"an ordinary FTDI adapter", 0x0403, 0x6001, true, "FT5K2QXA", DeviceKind::Other},
        {"another kind of FTDI chip", 0x0403, 0x6010, true, "Q1000001", DeviceKind::Other},
        {"not an FT232R, with the controllers' ids and serial number", 0x0403, 0xD4C0, false,
         "Q1000001", DeviceKind::Other},
        {"not an FT232R, without a serial number", 0x0403, 0x6001, false, "", DeviceKind::Other},
        {"another vendor's device", 0x1234, 0xD4C0, true, "Q1000001", DeviceKind::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workflow::KindOf(c.vendorId, c.productId, c.isFt232r, c.serial), c.kind);
        device::AttachedDevice attached;
        attached.vendorId = c.vendorId;
        attached.productId = c.productId;
        attached.type = c.isFt232r ? FT_DEVICE_232R : FT_DEVICE_BM;
        attached.serialNumber = c.serial;
        EXPECT_EQ(workflow::KindOf(attached), c.kind);
    }
}

TEST(ControllerRule, AChipWithTheDefaultsIsOursOnlyIfItsImageIsAnUpgradeOfOursCutShort) {
    const auto ours = testsupport::InterruptedImage(testsupport::ControllerImage());
    EXPECT_TRUE(workflow::IsCutShortController(ours));

    // Another serial number under the same pattern, a sound image, a blank
    // and a corrupt one are not.
    auto someoneElses =
        testsupport::InterruptedImage(d2xx::sim::makeControllerImage({.serial = "FT5K2QXA"}));
    EXPECT_FALSE(workflow::IsCutShortController(someoneElses));
    EXPECT_FALSE(workflow::IsCutShortController(testsupport::UnrelatedCableImage()));
    EXPECT_FALSE(workflow::IsCutShortController(testsupport::ControllerImage(0x6001)));
    d2xx::eeprom::Image blank;
    blank.fill(0xFF);
    EXPECT_FALSE(workflow::IsCutShortController(blank));
    auto corrupt = testsupport::ControllerImage();
    corrupt[0x20] ^= 0x40;
    EXPECT_FALSE(workflow::IsCutShortController(corrupt));
}

}  // namespace
