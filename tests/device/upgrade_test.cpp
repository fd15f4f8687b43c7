// The controller upgrade, driven through the real access unit on the
// simulated bus: what the user sees, in order, and the chip afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "D2XXUnitnew.h"
#include "UpgradeController.h"
#include "chip_images.h"
#include "image_diff.h"
#include "sim_bus.h"
#include "sim_fixture.h"

namespace {

namespace sim = d2xx::sim;
using sim::Call;
using Seen = std::vector<std::string>;
using testsupport::ChangedBytes;
using testsupport::ControllerImage;
using testsupport::kProductIdAndChecksum;
using testsupport::UnrelatedCableImage;

const Seen kUpgraded = {"status: 54464", "info: Old USB Configuration found", "info: Upgraded"};

class Upgrade : public testsupport::SimFixture {};

TEST_F(Upgrade, OldControllerIsRewrittenTo6001AndNothingElseChanges) {
    const auto before = ControllerImage();
    const auto chip = sim::attach(before);

    workflow::UpgradeController();

    EXPECT_EQ(ui->seen, kUpgraded);
    const auto after = sim::image(chip);
    EXPECT_EQ(ChangedBytes(before, after), kProductIdAndChecksum);
    EXPECT_EQ(after[4], 0x01);
    EXPECT_EQ(after[5], 0x60);
    d2xx::eeprom::Decoded decoded;
    ASSERT_EQ(d2xx::eeprom::decode(after, decoded), FT_OK);
    EXPECT_EQ(decoded.data.ProductId, 0x6001);
}

struct NoWriteCase {
    const char* name;
    WORD productId;
    Seen expected;
};

class UpgradeWithoutWrite : public Upgrade, public ::testing::WithParamInterface<NoWriteCase> {};

TEST_P(UpgradeWithoutWrite, LeavesTheChipAlone) {
    const auto before = ControllerImage(GetParam().productId);
    const auto chip = sim::attach(before);

    workflow::UpgradeController();

    EXPECT_EQ(ui->seen, GetParam().expected);
    EXPECT_EQ(sim::callCount(Call::EE_Program), 0u);
    EXPECT_EQ(sim::image(chip), before);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, UpgradeWithoutWrite,
    ::testing::Values(
        NoWriteCase{
            "Generic", 0x6001, {"status: 24577", "info: Upgrade not needed on this controller"}},
        NoWriteCase{"Other", 0x6015, {"status: 24597", "info: USB device not recognized"}},
        NoWriteCase{"Zero", 0x0000, {"status: 0", "info: USB device not recognized"}},
        NoWriteCase{"Max", 0xFFFF, {"status: 65535", "info: USB device not recognized"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Upgrade, NoDeviceAttached) {
    workflow::UpgradeController();
    EXPECT_EQ(ui->seen, Seen{"info: No Quorvex Controller Found"});
    EXPECT_EQ(sim::callCount(Call::OpenEx), 0u);
}

TEST_F(Upgrade, OnlyUnrelatedDevicesAttached) {
    const auto other = sim::attach(UnrelatedCableImage());
    const auto before = sim::image(other);

    workflow::UpgradeController();

    EXPECT_EQ(ui->seen, (Seen{"error: Open_USB_Device_By_Serial_Number - Device not found...",
                              "info: Error Opening"}));
    EXPECT_EQ(sim::image(other), before);
}

// Another maker's FT232R whose wrong checksum fits what an upgrade of ours
// cut short would leave: it comes up without a serial number, as such a
// chip does. Opened by the controllers' serial number it is not found, and it
// is never written.
TEST_F(Upgrade, AnotherMakersDeviceThatLooksCutShortIsNeverOpenedAsTheController) {
    const auto acme = testsupport::AcmeSensorLookingCutShort();
    const auto chip = sim::attach(acme);

    workflow::UpgradeController();

    EXPECT_EQ(ui->seen, (Seen{"error: Open_USB_Device_By_Serial_Number - Device not found...",
                              "info: Error Opening"}));
    EXPECT_EQ(sim::wordsWritten(), 0u);
    EXPECT_EQ(sim::image(chip), acme);
}

TEST_F(Upgrade, ControllerSecondInTheListIsTheOneRewritten) {
    const auto other = sim::attach(UnrelatedCableImage());
    const auto otherBefore = sim::image(other);
    const auto before = ControllerImage();
    const auto chip = sim::attach(before);

    workflow::UpgradeController();

    EXPECT_EQ(ui->seen, kUpgraded);
    EXPECT_EQ(ChangedBytes(before, sim::image(chip)), kProductIdAndChecksum);
    EXPECT_EQ(sim::image(other), otherBefore);
}

TEST_F(Upgrade, SecondPressAfterSuccessFindsNothingToDo) {
    const auto chip = sim::attach(ControllerImage());
    workflow::UpgradeController();
    ASSERT_EQ(TakeSeen(), kUpgraded);
    const auto upgraded = sim::image(chip);

    workflow::UpgradeController();

    EXPECT_EQ(ui->seen, (Seen{"status: 24577", "info: Upgrade not needed on this controller"}));
    EXPECT_EQ(sim::image(chip), upgraded);
    EXPECT_EQ(sim::openHandleCount(), 1u);
}

// Every controller carries the same serial number, and one just upgraded
// still comes up with its old ids until it is plugged in again: each press
// takes the next controller that still needs the upgrade.
TEST_F(Upgrade, TwoOldControllersTwoPressesLeaveBothExactlyUpgraded) {
    const auto first = sim::attach(ControllerImage());
    const auto second = sim::attach(ControllerImage());
    workflow::LookForDevice();
    EXPECT_EQ(TakeGuidance(), Seen{"several"});
    TakeSeen();

    for (int press = 0; press < 2; ++press) {
        workflow::UpgradeController();
        EXPECT_EQ(TakeSeen(), kUpgraded) << "press " << press;
        EXPECT_EQ(TakeGuidance(), Seen{"upgraded"});
    }
    EXPECT_EQ(sim::image(first), testsupport::UpgradedImage(ControllerImage()));
    EXPECT_EQ(sim::image(second), testsupport::UpgradedImage(ControllerImage()));

    // None left: the first is found upgraded, and still up as it was.
    const std::size_t writes = sim::wordsWritten();
    workflow::UpgradeController();
    EXPECT_EQ(TakeSeen(), (Seen{"status: 24577", "info: Upgrade not needed on this controller"}));
    EXPECT_EQ(TakeGuidance(), Seen{"not-plugged-in-again"});
    EXPECT_EQ(sim::wordsWritten(), writes);
}

TEST_F(Upgrade, AnUpgradedControllerPluggedInFirstIsPassedOverForTheOldOne) {
    const auto upgraded = sim::attach(ControllerImage(0x6001));
    const auto old = sim::attach(ControllerImage());
    workflow::UpgradeController();
    EXPECT_EQ(TakeSeen(), kUpgraded);
    EXPECT_EQ(sim::image(old), testsupport::UpgradedImage(ControllerImage()));
    EXPECT_EQ(sim::requestCount(upgraded, sim::Request::Any), 0u);
}

TEST_F(Upgrade, SecondPressAfterAFailedWriteRetries) {
    const auto before = ControllerImage();
    const auto chip = sim::attach(before);
    sim::setWritesDoNotStick(chip, true);
    workflow::UpgradeController();
    ASSERT_EQ(TakeSeen(), (Seen{"status: 54464", "info: Old USB Configuration found",
                                "error: FT_EE_Program - EEPROM write failed..."}));
    ASSERT_EQ(sim::image(chip), before);

    sim::setWritesDoNotStick(chip, false);
    workflow::UpgradeController();

    EXPECT_EQ(ui->seen, kUpgraded);
    EXPECT_EQ(ChangedBytes(before, sim::image(chip)), kProductIdAndChecksum);
}

TEST_F(Upgrade, ControllerUnpluggedDuringTheWriteIsNeverReportedUpgraded) {
    const auto chip = sim::attach(ControllerImage());
    sim::vanishAfterWrites(chip, 1);

    workflow::UpgradeController();

    EXPECT_EQ(ui->seen, (Seen{"status: 54464", "info: Old USB Configuration found",
                              "error: FT_EE_Program - Device not found..."}));
}

struct BadImageCase {
    const char* name;
    void (*spoil)(d2xx::eeprom::Image&);
    Seen expected;
};

class UpgradeOfUnreadableChip : public Upgrade,
                                public ::testing::WithParamInterface<BadImageCase> {};

TEST_P(UpgradeOfUnreadableChip, ShowsTheReadErrorAndWritesNothing) {
    auto image = ControllerImage();
    GetParam().spoil(image);
    // The chip still answers to its serial number, as the driver lists it.
    const auto chip =
        sim::attach(image, {"USB Temperature Controller", workflow::ControllerSerialNumber});

    workflow::UpgradeController();

    EXPECT_EQ(ui->seen, GetParam().expected);
    EXPECT_EQ(sim::wordsWritten(), 0u);
    EXPECT_EQ(sim::image(chip), image);
}

INSTANTIATE_TEST_SUITE_P(
    Images, UpgradeOfUnreadableChip,
    ::testing::Values(BadImageCase{"Blank",
                                   [](d2xx::eeprom::Image& i) { i.fill(0xFF); },
                                   {"error: FT_EE_Read  - EEPROM not programmed...", "status: 0",
                                    "info: USB device not recognized"}},
                      BadImageCase{"BadChecksum",
                                   [](d2xx::eeprom::Image& i) { i[126] ^= 0x01; },
                                   {"error: FT_EE_Read  - EEPROM read failed...", "status: 0",
                                    "info: USB device not recognized"}},
                      // Old id intact, but one stray bit elsewhere: still not a good read.
                      BadImageCase{"CorruptOldImage",
                                   [](d2xx::eeprom::Image& i) { i[0x20] ^= 0x40; },
                                   {"error: FT_EE_Read  - EEPROM read failed...", "status: 0",
                                    "info: USB device not recognized"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every driver call of the upgrade failing, with every status: the label and
// text the user sees, and what follows.
struct StepFailure {
    Call call;
    const char* label;
    // What the user sees after the error box.
    Seen after;
};

class UpgradeStepFails : public Upgrade,
                         public ::testing::WithParamInterface<std::tuple<StepFailure, FT_STATUS>> {
};

TEST_P(UpgradeStepFails, ShowsItsErrorBoxThenTheWorkflowsMessage) {
    const auto& [step, status] = GetParam();
    const auto before = ControllerImage();
    const auto chip = sim::attach(before);
    sim::failNext(step.call, status);

    workflow::UpgradeController();

    Seen expected;
    if (step.call == Call::EE_Program)
        expected = {"status: 54464", "info: Old USB Configuration found"};
    // The texts themselves are checked against the table in the access unit's
    // own tests; here it is the label, the order and what follows.
    expected.push_back("error: " + D2XXUnitnew::FTStatusMessage(step.label, status));
    expected.insert(expected.end(), step.after.begin(), step.after.end());
    EXPECT_EQ(ui->seen, expected);
    EXPECT_EQ(sim::image(chip), before);
}

const StepFailure kSteps[] = {
    // The count is not written on failure; the stored 0 ends the run.
    {Call::ListDevices, "GetFTDeviceCount", {"info: No Quorvex Controller Found"}},
    {Call::OpenEx, "Open_USB_Device_By_Serial_Number", {"info: Error Opening"}},
    {Call::EE_Read, "FT_EE_Read ", {"status: 0", "info: USB device not recognized"}},
    {Call::EE_Program, "FT_EE_Program", {}},
};

INSTANTIATE_TEST_SUITE_P(EveryStatus, UpgradeStepFails,
                         ::testing::Combine(::testing::ValuesIn(kSteps),
                                            ::testing::Values<FT_STATUS>(1, 2, 3, 4, 5, 6, 7, 8, 9,
                                                                         10, 11, 12, 13, 14, 15, 16,
                                                                         17, 18, 0xFFFFFFFFu)));

}  // namespace
