// The access unit and the workflows against driver answers the simulated bus
// cannot give: reads that fail after writing into the record, a count or a
// description query failing after an earlier success.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "D2XXUnitnew.h"
#include "LookForDevice.h"
#include "UpgradeController.h"
#include "recording_ui.h"
#include "scripted_driver.h"

namespace {

using Seen = std::vector<std::string>;

class DriverAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        D2XXUnitnew::ResetToStartUp();
        scripted::reset();
        ui = std::make_unique<testsupport::RecordingUi>();
    }
    void TearDown() override { ui.reset(); }
    std::unique_ptr<testsupport::RecordingUi> ui;
};

struct FailedRead {
    const char* name;
    std::uint16_t productIdLeft;
    FT_STATUS status;
    Seen expected;
};

class FailedReadIsNeverProgrammed : public DriverAnswers,
                                    public ::testing::WithParamInterface<FailedRead> {};

TEST_P(FailedReadIsNeverProgrammed, WhateverTheRecordHolds) {
    const FailedRead& c = GetParam();
    scripted::driver().readStatus = {c.status};
    scripted::driver().fillRecord = [&](FT_PROGRAM_DATA& d) { d.ProductId = c.productIdLeft; };

    workflow::UpgradeController();

    EXPECT_EQ(ui->seen, c.expected);
    EXPECT_EQ(scripted::driver().programCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedReadIsNeverProgrammed,
    ::testing::Values(FailedRead{"OldIdReadFailed",
                                 0xD4C0,
                                 FT_EEPROM_READ_FAILED,
                                 {"error: FT_EE_Read  - EEPROM read failed...", "status: 54464",
                                  "info: USB device not recognized"}},
                      FailedRead{"OldIdUnknownStatus",
                                 0xD4C0,
                                 42,
                                 {"error: FT_EE_Read  - Unknown error (status 42)", "status: 54464",
                                  "info: USB device not recognized"}},
                      FailedRead{"GenericIdIoError",
                                 0x6001,
                                 FT_IO_ERROR,
                                 {"error: FT_EE_Read  - General IO error...", "status: 24577",
                                  "info: Upgrade not needed on this controller"}},
                      FailedRead{"ZeroNotProgrammed",
                                 0,
                                 FT_EEPROM_NOT_PROGRAMMED,
                                 {"error: FT_EE_Read  - EEPROM not programmed...", "status: 0",
                                  "info: USB device not recognized"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverAnswers, ReadPreparesTheRecordBeforeTheDriverSeesIt) {
    // A first good read fills fields; the second read must see them cleared.
    scripted::driver().fillRecord = [](FT_PROGRAM_DATA& d) {
        d.ProductId = 0xD4C0;
        d.MaxPower = 90;
        d.Cbus4 = 5;
        d.RIsD2XX = 1;
    };
    ASSERT_EQ(D2XXUnitnew::ReadControllerEEPROM(), FT_OK);

    FT_PROGRAM_DATA seenByDriver{};
    scripted::driver().fillRecord = [&](FT_PROGRAM_DATA& d) { seenByDriver = d; };
    scripted::driver().readStatus = {FT_EEPROM_READ_FAILED};
    D2XXUnitnew::ReadControllerEEPROM();

    EXPECT_EQ(seenByDriver.Signature1, 0x00000000u);
    EXPECT_EQ(seenByDriver.Signature2, 0xFFFFFFFFu);
    EXPECT_EQ(seenByDriver.Version, 0u);
    EXPECT_EQ(seenByDriver.ProductId, 0);
    EXPECT_EQ(seenByDriver.MaxPower, 0);
    EXPECT_EQ(seenByDriver.Cbus4, 0);
    EXPECT_EQ(seenByDriver.RIsD2XX, 0);
    EXPECT_EQ(seenByDriver.Manufacturer, D2XXUnitnew::EEManufacturer);
    EXPECT_EQ(seenByDriver.ManufacturerId, D2XXUnitnew::EEManufacturerId);
    EXPECT_EQ(seenByDriver.Description, D2XXUnitnew::EEDescription);
    EXPECT_EQ(seenByDriver.SerialNumber, D2XXUnitnew::EESerialNumber);
    EXPECT_EQ(D2XXUnitnew::EEProgramData.ProductId, 0);
}

TEST_F(DriverAnswers, FailedCountGoesOnWithTheStoredCount) {
    // One good count stores 1; a later failing count keeps it, and the
    // upgrade goes on to open the controller.
    ASSERT_EQ(D2XXUnitnew::GetFTDeviceCount(), FT_OK);
    scripted::driver().listStatus = {FT_IO_ERROR};
    scripted::driver().fillRecord = [](FT_PROGRAM_DATA& d) { d.ProductId = 0x6001; };

    workflow::UpgradeController();

    EXPECT_EQ(ui->seen, (Seen{"error: GetFTDeviceCount - General IO error...", "status: 24577",
                              "info: Upgrade not needed on this controller"}));
    EXPECT_EQ(scripted::driver().openCalls, 1);
}

TEST_F(DriverAnswers, FailedDescriptionNamesThePreviousText) {
    scripted::driver().description = "Old name";
    scripted::driver().listStatus = {FT_OK, FT_DEVICE_NOT_FOUND};  // count, then description
    workflow::LookForDevice();                                     // nothing named yet: empty text
    workflow::LookForDevice();                                     // now "Old name"
    scripted::driver().description = "New name";
    scripted::driver().listStatus = {FT_OK, FT_INVALID_HANDLE};
    workflow::LookForDevice();

    EXPECT_EQ(ui->seen,
              (Seen{"error: GetFTDeviceDescription - Device not found...",
                    "info: Found Controller: ", "upgrade: on", "info: Found Controller: Old name",
                    "upgrade: on", "error: GetFTDeviceDescription - Invalid handle...",
                    "info: Found Controller: Old name", "upgrade: on"}));
}

struct SerialCut {
    std::size_t length;
    std::size_t reachesDriver;
};

class SerialNumberBuffer : public DriverAnswers, public ::testing::WithParamInterface<SerialCut> {};

TEST_P(SerialNumberBuffer, ReachesTheDriverCutTo49Bytes) {
    std::string serial;
    for (std::size_t i = 0; i < GetParam().length; ++i) serial += static_cast<char>('A' + i % 26);

    D2XXUnitnew::Open_USB_Device_By_Serial_Number(serial);

    EXPECT_EQ(scripted::driver().lastOpenedSerial, serial.substr(0, GetParam().reachesDriver));
}

INSTANTIATE_TEST_SUITE_P(Lengths, SerialNumberBuffer,
                         ::testing::Values(SerialCut{60, 49}, SerialCut{49, 49}, SerialCut{8, 8},
                                           SerialCut{0, 0}));

TEST_F(DriverAnswers, SerialNumberBufferKeepsStaleBytesAfterTheTerminator) {
    D2XXUnitnew::LoadSerialNumberBuffer("ABCDEFGH");
    D2XXUnitnew::LoadSerialNumberBuffer("XY");
    EXPECT_EQ(std::string(D2XXUnitnew::SerialNumberBuffer, 8), std::string("XY\0DEFGH", 8));
    D2XXUnitnew::LoadSerialNumberBuffer("");
    EXPECT_EQ(std::string(D2XXUnitnew::SerialNumberBuffer, 3), std::string("\0Y\0", 3));
}

TEST_F(DriverAnswers, SerialNumberIsConvertedToTheDriversCodePage) {
    D2XXUnitnew::Open_USB_Device_By_Serial_Number("Q\xC3\xA9\xE2\x82\xAC\xE4\xB8\x80");  // Q é € 一
    EXPECT_EQ(scripted::driver().lastOpenedSerial, "Q\xE9\x80?");
}

TEST_F(DriverAnswers, SecondOpenReleasesTheHandleHeldFromTheFirst) {
    ASSERT_EQ(D2XXUnitnew::Open_USB_Device_By_Serial_Number("Q1000001"), FT_OK);
    EXPECT_EQ(scripted::driver().closeCalls, 0);  // held open after the first
    ASSERT_EQ(D2XXUnitnew::Open_USB_Device_By_Serial_Number("Q1000001"), FT_OK);
    EXPECT_EQ(scripted::driver().closeCalls, 1);
    EXPECT_NE(D2XXUnitnew::FTHandleValue, nullptr);
}

}  // namespace
