// The set-up of a test of the whole desktop program on real libusb against
// the USB emulator: the program prepared, the access unit fresh, an empty
// bus (`bus`) to plug emulated chips into. `Base` is the GoogleTest fixture
// to build on (a parameterised one too).
#pragma once

#include <gtest/gtest.h>

#include <QtGlobal>
#include <filesystem>
#include <memory>

#include "D2XXUnitnew.h"
#include "usb_testbed.h"
#include "whole_program.h"

namespace testing_support {

template <class Base = ::testing::Test>
class WholeProgramOverUsb : public Base {
protected:
    void SetUp() override {
        PrepareWholeProgram();
        D2XXUnitnew::ResetToStartUp();
        bus = std::make_unique<usbemu::UsbTestbed>();
    }
    void TearDown() override {
        D2XXUnitnew::ResetToStartUp();
        bus.reset();
        // Without a session's runtime folder Qt makes one in TMPDIR, which
        // the emulator's sandbox would count as umockdev's leftovers.
        if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) return;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
            if (entry.path().filename().string().starts_with("runtime-")) {
                std::filesystem::remove_all(entry.path());
            }
        }
    }

    std::unique_ptr<usbemu::UsbTestbed> bus;
};

}  // namespace testing_support
