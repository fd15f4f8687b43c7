// A fresh emulated USB bus and access unit for each test, with the user's
// view recorded. The bus is torn down after the access unit has released
// its handle.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "D2XXUnitnew.h"
#include "controller_image.h"
#include "recording_ui.h"
#include "usb_testbed.h"

namespace usbtests {

// An FTDI cable of another maker: an FT232R with the generic id.
inline d2xx::eeprom::Image UnrelatedCableImage() {
    d2xx::sim::ControllerImageOptions options;
    options.serial = "FT5K2QXA";
    options.productId = 0x6001;
    options.manufacturer = "FTDI";
    options.description = "USB-Serial Cable";
    return d2xx::sim::makeControllerImage(options);
}

inline d2xx::eeprom::Image ControllerImage(WORD productId = 0xD4C0) {
    d2xx::sim::ControllerImageOptions options;
    options.productId = productId;
    return d2xx::sim::makeControllerImage(options);
}

class UsbFixture : public ::testing::Test {
protected:
    using Seen = std::vector<std::string>;

    void SetUp() override {
        D2XXUnitnew::ResetForTests();
        bus = std::make_unique<usbemu::UsbTestbed>();
        ui = std::make_unique<testsupport::RecordingUi>();
    }
    void TearDown() override {
        ui.reset();
        D2XXUnitnew::ResetForTests();
        bus.reset();
    }
    Seen TakeSeen() { return std::exchange(ui->seen, {}); }

    std::unique_ptr<usbemu::UsbTestbed> bus;
    std::unique_ptr<testsupport::RecordingUi> ui;
};

}  // namespace usbtests
