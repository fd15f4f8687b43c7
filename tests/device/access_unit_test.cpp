// The access unit's own contract: the error box texts, the buffers it hands
// the driver, and the device handle it holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "D2XXUnitnew.h"
#include "controller_image.h"
#include "image_diff.h"
#include "sim_bus.h"
#include "sim_fixture.h"

namespace {

namespace sim = d2xx::sim;
using namespace D2XXUnitnew;

struct MessageCase {
    FT_STATUS status;
    const char* message;
};

class StatusMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(StatusMessage, IsTheLabelFollowedByTheStatusText) {
    // The read label ends with a blank: two blanks stand before the dash.
    EXPECT_EQ(FTStatusMessage("FT_EE_Read ", GetParam().status), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    AllStatuses, StatusMessage,
    ::testing::Values(MessageCase{0, ""}, MessageCase{1, "FT_EE_Read  - Invalid handle..."},
                      MessageCase{2, "FT_EE_Read  - Device not found..."},
                      MessageCase{3, "FT_EE_Read  - Device not opened..."},
                      MessageCase{4, "FT_EE_Read  - General IO error..."},
                      MessageCase{5, "FT_EE_Read  - Insufficient resources..."},
                      MessageCase{6, "FT_EE_Read  - Invalid parameter..."},
                      MessageCase{7, "FT_EE_Read  - Invalid baud rate..."},
                      MessageCase{8, "FT_EE_Read  Device not opened for erase..."},
                      MessageCase{9, "FT_EE_Read  Device not opened for write..."},
                      MessageCase{10, "FT_EE_Read  - Failed to write..."},
                      MessageCase{11, "FT_EE_Read  - EEPROM read failed..."},
                      MessageCase{12, "FT_EE_Read  - EEPROM write failed..."},
                      MessageCase{13, "FT_EE_Read  - EEPROM erase failed..."},
                      MessageCase{14, "FT_EE_Read  - EEPROM not present..."},
                      MessageCase{15, "FT_EE_Read  - EEPROM not programmed..."},
                      MessageCase{16, "FT_EE_Read  - Invalid arguments..."},
                      MessageCase{17, "FT_EE_Read  - Other error ..."},
                      MessageCase{18, "FT_EE_Read  - Unknown error (status 18)"},
                      MessageCase{4294967295u, "FT_EE_Read  - Unknown error (status 4294967295)"}));

class AccessUnit : public testsupport::SimFixture {};

TEST_F(AccessUnit, SuccessShowsNoBoxWhicheverOperation) {
    sim::attach(sim::makeControllerImage());
    EXPECT_EQ(GetFTDeviceCount(), FT_OK);
    EXPECT_EQ(GetFTDeviceDescription(0), FT_OK);
    EXPECT_EQ(Open_USB_Device_By_Serial_Number("Q1000001"), FT_OK);
    EXPECT_EQ(ReadControllerEEPROM(), FT_OK);
    EXPECT_EQ(ProgramControllerEEPROM(), FT_OK);
    ReportFTStatus("anything", FT_OK);
    EXPECT_TRUE(ui->seen.empty());
    EXPECT_EQ(FTDeviceCount, 1u);
}

TEST_F(AccessUnit, ReadFillsTheRecordAndItsFourBuffers) {
    sim::attach(sim::makeControllerImage());
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("Q1000001"), FT_OK);
    ASSERT_EQ(ReadControllerEEPROM(), FT_OK);
    EXPECT_EQ(EEProgramData.VendorId, 0x0403);
    EXPECT_EQ(EEProgramData.ProductId, 0xD4C0);
    EXPECT_STREQ(EEManufacturer, "Quorvex");
    EXPECT_STREQ(EEDescription, "USB Temperature Controller");
    EXPECT_STREQ(EESerialNumber, "Q1000001");
    EXPECT_EQ(EEProgramData.Description, EEDescription);
}

struct DescriptionCase {
    const char* name;
    std::string listed;    // 8-bit, as the driver lists it
    std::string expected;  // UTF-8
};

class Description : public testsupport::SimFixture,
                    public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(Description, IsConvertedFromTheDriversCodePage) {
    sim::attach(sim::makeControllerImage(), {GetParam().listed, "Q1000001"});
    ASSERT_EQ(GetFTDeviceDescription(0), FT_OK);
    EXPECT_EQ(FTDeviceText, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Description,
    ::testing::Values(DescriptionCase{"Plain", "Thermo 2000", "Thermo 2000"},
                      DescriptionCase{"Latin1",
                                      "Temp\xE9rature \xB0"
                                      "C",
                                      "Temp\xC3\xA9rature \xC2\xB0"
                                      "C"},
                      DescriptionCase{"Windows1252", "\x80 \x99", "\xE2\x82\xAC \xE2\x84\xA2"},
                      // A description that fills all 64 bytes has no terminator and is
                      // taken whole; a longer one is cut to 64 by the driver.
                      DescriptionCase{"Exactly64", std::string(64, 'D'), std::string(64, 'D')},
                      DescriptionCase{"LongerThan64", std::string(63, 'E') + "\xE9xyz",
                                      std::string(63, 'E') + "\xC3\xA9"},
                      DescriptionCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccessUnit, DescriptionQueryAndReadShareOneBuffer) {
    sim::attach(sim::makeControllerImage(), {"Listed name", "Q1000001"});
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("Q1000001"), FT_OK);
    ASSERT_EQ(ReadControllerEEPROM(), FT_OK);
    EXPECT_STREQ(EEDescription, "USB Temperature Controller");

    ASSERT_EQ(GetFTDeviceDescription(0), FT_OK);
    EXPECT_STREQ(EEDescription, "Listed name");
    EXPECT_EQ(FTDeviceText, "Listed name");
}

TEST_F(AccessUnit, FailedDescriptionKeepsThePreviousText) {
    sim::attach(sim::makeControllerImage());
    ASSERT_EQ(GetFTDeviceDescription(0), FT_OK);
    sim::failNext(sim::Call::ListDevices, FT_IO_ERROR);
    EXPECT_EQ(GetFTDeviceDescription(0), FT_IO_ERROR);
    EXPECT_EQ(FTDeviceText, "USB Temperature Controller");
    EXPECT_EQ(ui->seen, Seen{"error: GetFTDeviceDescription - General IO error..."});
}

TEST_F(AccessUnit, DescriptionOfAMissingIndexFails) {
    sim::attach(sim::makeControllerImage());
    EXPECT_EQ(GetFTDeviceDescription(1), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(ui->seen, Seen{"error: GetFTDeviceDescription - Device not found..."});
    EXPECT_EQ(FTDeviceText, "");
}

TEST_F(AccessUnit, ReopeningTheSameControllerWorks) {
    sim::attach(sim::makeControllerImage());
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("Q1000001"), FT_OK);
    const FT_HANDLE first = FTHandleValue;
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("Q1000001"), FT_OK);
    EXPECT_NE(FTHandleValue, first);
    EXPECT_EQ(sim::openHandleCount(), 1u);
    EXPECT_EQ(ReadControllerEEPROM(), FT_OK);
    EXPECT_TRUE(ui->seen.empty());
}

TEST_F(AccessUnit, HandleStaysOpenAfterAnUpgradeRun) {
    sim::attach(sim::makeControllerImage());
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("Q1000001"), FT_OK);
    ASSERT_EQ(ReadControllerEEPROM(), FT_OK);
    EXPECT_EQ(sim::openHandleCount(), 1u);
    EXPECT_EQ(sim::callCount(sim::Call::Close), 0u);
}

TEST_F(AccessUnit, ProgramAfterAFailedReadIsRefusedEvenIfAGoodReadCameFirst) {
    const auto before = sim::makeControllerImage();
    const auto chip = sim::attach(before);
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("Q1000001"), FT_OK);
    ASSERT_EQ(ReadControllerEEPROM(), FT_OK);
    sim::failNext(sim::Call::EE_Read, FT_IO_ERROR);
    ASSERT_EQ(ReadControllerEEPROM(), FT_IO_ERROR);
    EEProgramData.ProductId = 0x6001;

    EXPECT_NE(ProgramControllerEEPROM(), FT_OK);
    EXPECT_EQ(sim::image(chip), before);
    EXPECT_EQ(sim::wordsWritten(), 0u);
}

TEST_F(AccessUnit, ControllerUnpluggedAfterOpening) {
    const auto chip = sim::attach(sim::makeControllerImage());
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("Q1000001"), FT_OK);
    sim::detach(chip);
    EXPECT_EQ(ReadControllerEEPROM(), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(ui->seen, Seen{"error: FT_EE_Read  - Device not found..."});
}

TEST_F(AccessUnit, ProgramWritesBackEveryFieldAsRead) {
    const auto before = sim::makeControllerImage();
    const auto chip = sim::attach(before);
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("Q1000001"), FT_OK);
    ASSERT_EQ(ReadControllerEEPROM(), FT_OK);
    ASSERT_EQ(ProgramControllerEEPROM(), FT_OK);
    EXPECT_EQ(sim::image(chip), before);
    EXPECT_EQ(sim::wordsWritten(), 0u);
}

}  // namespace
