// A pristine simulated bus per test, with helpers to open chips.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "controller_image.h"
#include "d2xx.h"
#include "sim_bus.h"

namespace d2xx::testing {

class SimBusTest : public ::testing::Test {
protected:
    void SetUp() override { sim::reset(); }
    void TearDown() override { sim::reset(); }

    static eeprom::Image controller(const std::string& serial) {
        return sim::makeControllerImage({.serial = serial});
    }

    static FT_STATUS openBy(DWORD flag, const std::string& name, FT_HANDLE& handle) {
        std::string text = name;
        return FT_OpenEx(text.data(), flag, &handle);
    }

    static FT_HANDLE openSerial(const std::string& serial) {
        FT_HANDLE handle = nullptr;
        EXPECT_EQ(openBy(FT_OPEN_BY_SERIAL_NUMBER, serial, handle), FT_OK) << serial;
        return handle;
    }

    static DWORD deviceCount() {
        DWORD count = 0xDEAD;
        EXPECT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
        return count;
    }

    // The string FT_ListDevices reports for an index, up to the first NUL.
    static std::string listed(std::uintptr_t index, DWORD openFlag) {
        char buffer[FT_LIST_STRING_SIZE];
        const FT_STATUS status =
            FT_ListDevices(reinterpret_cast<void*>(index), buffer, FT_LIST_BY_INDEX | openFlag);
        EXPECT_EQ(status, FT_OK) << "index " << index;
        return std::string(buffer, strnlen(buffer, sizeof buffer));
    }
};

}  // namespace d2xx::testing
