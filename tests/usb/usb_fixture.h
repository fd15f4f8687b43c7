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
#include "chip_images.h"
#include "recording_ui.h"
#include "usb_testbed.h"

namespace usbtests {

using testsupport::ControllerImage;
using testsupport::UnrelatedCableImage;

class UsbFixture : public ::testing::Test {
protected:
    using Seen = std::vector<std::string>;

    void SetUp() override {
        D2XXUnitnew::ResetToStartUp();
        bus = std::make_unique<usbemu::UsbTestbed>();
        ui = std::make_unique<testsupport::RecordingUi>();
    }
    void TearDown() override {
        ui.reset();
        D2XXUnitnew::ResetToStartUp();
        bus.reset();
    }
    Seen TakeSeen() { return std::exchange(ui->seen, {}); }

    std::unique_ptr<usbemu::UsbTestbed> bus;
    std::unique_ptr<testsupport::RecordingUi> ui;
};

}  // namespace usbtests
