// The WebUSB backend's rules on a scripted browser: what it lists, what it
// opens, the requests it sends the chip, and the browser's answers as
// driver statuses. The real browser is exercised end to end in tests/web.
#include "webusb_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chip_browser.h"
#include "chip_images.h"
#include "driver_core.h"
#include "ee_image.h"
#include "ee_program.h"
#include "guidance.h"
#include "image_diff.h"
#include "record_buffers.h"
#include "scripted_browser.h"
#include "webusb_status.h"

namespace {

using d2xx::eeprom::Image;
using d2xx::webusb::Answer;
using d2xx::webusb::BrowserUsb;
using d2xx::webusb::ControlSetup;
using d2xx::webusb::DeviceInfo;
using testsupport::ChangedBytes;
using testsupport::ControllerImage;
using testsupport::FakeDevice;
using testsupport::kProductIdAndChecksum;
using testsupport::ScriptedBrowser;

class RecordingProgress final : public d2xx::core::EepromProgress {
public:
    void eepromProgress(Phase phase, std::size_t done, std::size_t total) override {
        seen.push_back({phase, done, total});
    }
    struct Step {
        Phase phase;
        std::size_t done, total;
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> seen;
};

class WebUsbDriver : public ::testing::Test {
protected:
    void SetUp() override { d2xx::core::useBackend(&backend); }
    void TearDown() override {
        d2xx::core::useBackend(nullptr);
        d2xx::core::setEepromProgress(nullptr);
    }
    // Every handle closed, as at the start of a program.
    void CloseAll() { d2xx::core::useBackend(&backend); }
    FT_HANDLE OpenBySerial(const char* serial, FT_STATUS expected = FT_OK) {
        FT_HANDLE handle = nullptr;
        EXPECT_EQ(FT_OpenEx(const_cast<char*>(serial), FT_OPEN_BY_SERIAL_NUMBER, &handle),
                  expected);
        return handle;
    }
    // Read, change the product id to 0x6001, program: the upgrade's driver calls.
    FT_STATUS Upgrade(FT_HANDLE handle) {
        d2xx::testing::RecordBuffers buffers;
        FT_PROGRAM_DATA& data = buffers.data;
        if (const FT_STATUS status = FT_EE_Read(handle, &data); status != FT_OK) {
            return status;
        }
        EXPECT_EQ(data.ProductId, 0xD4C0);
        data.ProductId = 0x6001;
        return FT_EE_Program(handle, &data);
    }

    ScriptedBrowser browser;
    d2xx::webusb::WebUsbBackend backend{browser};
};

TEST(WebUsbStatus, BrowserAnswersBecomeTheNearestDriverStatus) {
    using d2xx::webusb::Operation;
    using d2xx::webusb::parseAnswer;
    using d2xx::webusb::statusFromAnswer;
    struct Row {
        const char* name;
        Operation operation;
        FT_STATUS status;
    };
    const Row rows[] = {
        {"ok", Operation::EepromWrite, FT_OK},
        {"stall", Operation::EepromRead, FT_EEPROM_READ_FAILED},
        {"stall", Operation::EepromWrite, FT_EEPROM_WRITE_FAILED},
        {"babble", Operation::EepromRead, FT_EEPROM_READ_FAILED},
        {"NotFoundError", Operation::EepromWrite, FT_DEVICE_NOT_FOUND},
        {"NotFoundError", Operation::Open, FT_DEVICE_NOT_FOUND},
        {"SecurityError", Operation::Open, FT_DEVICE_NOT_OPENED},
        {"NetworkError", Operation::Open, FT_DEVICE_NOT_OPENED},
        {"NetworkError", Operation::EepromRead, FT_IO_ERROR},
        {"timeout", Operation::EepromWrite, FT_IO_ERROR},
        {"InvalidStateError", Operation::EepromWrite, FT_DEVICE_NOT_OPENED},
        {"TypeError", Operation::General, FT_OTHER_ERROR},
        {"", Operation::General, FT_OTHER_ERROR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(statusFromAnswer(parseAnswer(row.name), row.operation), row.status);
    }
    // Only a transient failure is sent again; a gone or closed device is not.
    EXPECT_TRUE(d2xx::eeprom::isTransient(statusFromAnswer(Answer::Stall, Operation::EepromWrite)));
    EXPECT_FALSE(d2xx::eeprom::isTransient(statusFromAnswer(Answer::Disconnected)));
    EXPECT_FALSE(d2xx::eeprom::isTransient(statusFromAnswer(Answer::NotOpen)));
}

TEST_F(WebUsbDriver, ListsGrantedFtdiDevicesWithTheirDescriptionsAsDriverText) {
    browser.plug(ControllerImage(), u"USB Temperature Controller", u"Q1000001");
    browser.plug(ControllerImage(), std::u16string(u"Caf\u00e9 \u2603\u0000x", 8), std::nullopt);
    browser.plug(ControllerImage(), u"", std::nullopt).info.vendorId = 0x1234;
    browser.devices.back().info.productName.reset();
    browser.plug(ControllerImage(), u"", u"").info.productName.reset();

    DWORD count = 0;
    ASSERT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(count, 3u);  // the other maker's device is not counted
    char text[64];
    const auto describe = [&](std::uintptr_t index) {
        std::fill(std::begin(text), std::end(text), 'x');
        return FT_ListDevices(reinterpret_cast<void*>(index), text,
                              FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
    };
    ASSERT_EQ(describe(0), FT_OK);
    EXPECT_STREQ(text, "USB Temperature Controller");
    ASSERT_EQ(describe(1), FT_OK);
    EXPECT_STREQ(text, "Caf\xE9 ??x");  // Windows-1252; no NUL cuts the name short
    ASSERT_EQ(describe(2), FT_OK);
    EXPECT_STREQ(text, "");  // no product name at all
    EXPECT_EQ(describe(3), FT_DEVICE_NOT_FOUND);
}

TEST_F(WebUsbDriver, UpgradeSendsTheEepromRequestsAtLatency0x77AndChangesOnlyTheIdAndChecksum) {
    auto& chip = browser.plug(ControllerImage(), u"USB Temperature Controller", u"Q1000001");
    browser.plug(testsupport::UnrelatedCableImage(), u"USB-Serial Cable", u"FT5K2QXA", 0x6001);
    RecordingProgress progress;
    d2xx::core::setEepromProgress(&progress);

    const FT_HANDLE handle = OpenBySerial("Q1000001");
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(browser.devices[1].opened);  // only the device asked for is opened
    ASSERT_EQ(Upgrade(handle), FT_OK);

    EXPECT_EQ(ChangedBytes(ControllerImage(), chip.eeprom()), kProductIdAndChecksum);
    // Read, then the latency timer read, set and read back, the id pair and the
    // checksum pair, each read before and after it is written (its even
    // word twice), the whole image, and the timer put back: nothing but the
    // EEPROM's requests and the timer's.
    std::vector<std::uint8_t> expected(64, 0x90);
    expected.insert(expected.end(), {0x0A, 0x09, 0x0A});
    for (int pair = 0; pair < 2; ++pair) {
        expected.insert(expected.end(), {0x90, 0x90, 0x91, 0x91, 0x91, 0x90, 0x90});
    }
    expected.insert(expected.end(), 64, 0x90);
    expected.push_back(0x09);
    EXPECT_EQ(chip.requests, expected);
    EXPECT_EQ(chip.chip.latencyTimer(), d2xx::sim::ChipEeprom::kPowerUpLatency);
    // Reads that follow one another go out together: the whole image, each
    // pair's two checking reads and its two confirming reads, the whole
    // image again.
    EXPECT_EQ(browser.batches, (std::vector<std::size_t>{64, 2, 2, 2, 2, 64}));

    // The page's progress bar: the read's 64 words, then the change's 6
    // writes, 8 words checked and confirmed and 64 read back, each phase
    // ended with a total of 0.
    using Phase = d2xx::core::EepromProgress::Phase;
    using Step = RecordingProgress::Step;
    ASSERT_EQ(progress.seen.size(), (1u + 64 + 1) + (1 + 78 + 1));
    EXPECT_EQ(progress.seen[0], (Step{Phase::Reading, 0, 64}));
    EXPECT_EQ(progress.seen[64], (Step{Phase::Reading, 64, 64}));
    EXPECT_EQ(progress.seen[65], (Step{Phase::Reading, 0, 0}));
    EXPECT_EQ(progress.seen[66], (Step{Phase::Writing, 0, 78}));
    EXPECT_EQ(progress.seen[144], (Step{Phase::Writing, 78, 78}));
    EXPECT_EQ(progress.seen.back(), (Step{Phase::Writing, 0, 0}));
}

TEST_F(WebUsbDriver, WordReadsByOffsetSendOneRequestEach) {
    auto& chip = browser.plug(ControllerImage(), u"USB Temperature Controller", u"Q1000001");
    const FT_HANDLE handle = OpenBySerial("Q1000001");
    Image read{};
    for (DWORD offset = 0; offset < 64; ++offset) {
        WORD value = 0;
        ASSERT_EQ(FT_ReadEE(handle, offset, &value), FT_OK);
        read[2 * offset] = static_cast<std::uint8_t>(value & 0xFF);
        read[2 * offset + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    EXPECT_EQ(read, ControllerImage());
    // No word asks for more than itself, word 0 included: only the rules'
    // runs of words are read together.
    EXPECT_EQ(chip.requests.size(), 64u);
    EXPECT_EQ(browser.batches, std::vector<std::size_t>{});
}

// The browser the page warms up on: one granted device that enumerates as
// its image says, as a real chip does, and that the backend upgrades as it
// does one on the browser's USB.
TEST_F(WebUsbDriver, AChipBrowsersDeviceEnumeratesAsItsImageSaysAndIsUpgraded) {
    d2xx::webusb::ChipBrowser chipBrowser(ControllerImage());
    std::vector<DeviceInfo> listed;
    ASSERT_EQ(chipBrowser.grantedDevices(0x0403, listed), Answer::Ok);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].productId, 0xD4C0);
    EXPECT_EQ(listed[0].bcdDevice, 0x0600);
    EXPECT_EQ(listed[0].productName, std::u16string(u"USB Temperature Controller"));
    EXPECT_EQ(listed[0].serialNumber, std::u16string(u"Q1000001"));
    ASSERT_EQ(chipBrowser.grantedDevices(0x1234, listed), Answer::Ok);
    EXPECT_TRUE(listed.empty());
    int chosen = 0;
    const d2xx::webusb::DeviceFilter oldId{0x0403, 0xD4C0};
    const d2xx::webusb::DeviceFilter otherId{0x0403, 0x6015};
    EXPECT_EQ(chipBrowser.chooseDevice({&otherId, 1}, chosen), Answer::Disconnected);
    EXPECT_EQ(chipBrowser.chooseDevice({&oldId, 1}, chosen), Answer::Ok);
    EXPECT_NE(chosen, 0);

    d2xx::webusb::WebUsbBackend chipBackend{chipBrowser};
    d2xx::core::useBackend(&chipBackend);
    const FT_HANDLE handle = OpenBySerial("Q1000001");
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Upgrade(handle), FT_OK);
    EXPECT_EQ(FT_Close(handle), FT_OK);
    EXPECT_EQ(ChangedBytes(ControllerImage(), chipBrowser.chip().image()), kProductIdAndChecksum);
    EXPECT_EQ(chipBrowser.chip().latencyTimer(), d2xx::sim::ChipEeprom::kPowerUpLatency);

    // A blank chip enumerates with FTDI's generic id and no strings.
    d2xx::webusb::ChipBrowser blank(Image{});
    ASSERT_EQ(blank.grantedDevices(0x0403, listed), Answer::Ok);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].productId, 0x6001);
    EXPECT_FALSE(listed[0].productName);
    EXPECT_FALSE(listed[0].serialNumber);
}

TEST_F(WebUsbDriver, ClosingAHandleClosesTheBrowsersDevice) {
    auto& chip = browser.plug(ControllerImage(), u"USB Temperature Controller", u"Q1000001");
    const FT_HANDLE handle = OpenBySerial("Q1000001");
    EXPECT_TRUE(chip.opened);
    EXPECT_EQ(FT_Close(handle), FT_OK);
    EXPECT_FALSE(chip.opened);
}

TEST_F(WebUsbDriver, ARefusedOpenIsDeviceNotOpenedAndRemembersTheDevicesId) {
    auto& chip =
        browser.plug(ControllerImage(0x6001), u"USB Temperature Controller", u"Q1000001", 0x6001);
    chip.openAnswer = Answer::AccessDenied;
    OpenBySerial("Q1000001", FT_DEVICE_NOT_OPENED);
    const auto refused = d2xx::core::lastRefusal();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->refusal.cause, d2xx::Refusal::Cause::Denied);
    EXPECT_EQ(refused->refusal.detail, "SecurityError");
    EXPECT_EQ(refused->productId, 0x6001);

    // A refused FT232R without a serial number may be the controller asked
    // for, cut short in its upgrade: "cannot open", not "not there".
    chip.info.serialNumber.reset();
    OpenBySerial("Q1000001", FT_DEVICE_NOT_OPENED);
}

TEST_F(WebUsbDriver, AControllerCutShortInItsUpgradeIsOpenedBySerialAndFinished) {
    const Image interrupted = testsupport::InterruptedImage(ControllerImage());
    // Another FT232R without a serial number comes first in the browser's order.
    browser.plug(testsupport::UnrelatedCableImage(), u"FT232R USB UART", std::nullopt, 0x6001);
    browser.plug(interrupted, u"FT232R USB UART", std::nullopt, 0x6001);
    FakeDevice& controller = browser.devices[1];

    const FT_HANDLE handle = OpenBySerial("Q1000001");
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(browser.devices[0].opened);  // looked at, not kept
    EXPECT_EQ(
        std::count(browser.devices[0].requests.begin(), browser.devices[0].requests.end(), 0x91),
        0);
    ASSERT_EQ(Upgrade(handle), FT_OK);
    EXPECT_EQ(ChangedBytes(ControllerImage(), controller.eeprom()), kProductIdAndChecksum);
    EXPECT_EQ(ChangedBytes(interrupted, controller.eeprom()), (std::vector<std::size_t>{126, 127}));
}

TEST_F(WebUsbDriver, FailedWritesLeaveTheChipAsReadOrInTheStateTheNextUpgradeFinishes) {
    struct Case {
        const char* name;
        std::map<std::size_t, Answer> writeAnswers;
        FT_STATUS status;
        std::vector<std::size_t> changed;
    };
    const Answer stall = Answer::Stall;
    const Case cases[] = {
        {"one stall is sent again", {{1, stall}}, FT_OK, kProductIdAndChecksum},
        {"the id pair stalls throughout",
         {{1, stall}, {2, stall}, {3, stall}},
         FT_EEPROM_WRITE_FAILED,
         {}},
        {"unplugged at the checksum pair",
         {{3, Answer::Disconnected}},
         FT_DEVICE_NOT_FOUND,
         {4, 5}},
        // Closed under us: opened again and sent again.
        {"closed under us at the first write",
         {{0, Answer::NotOpen}},
         FT_OK,
         kProductIdAndChecksum},
        // A transfer error from a device the browser no longer lists: unplugged.
        {"gone with a transfer error", {{3, Answer::TransferError}}, FT_DEVICE_NOT_FOUND, {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseAll();
        browser.devices.clear();
        auto& chip = browser.plug(ControllerImage(), u"USB Temperature Controller", u"Q1000001");
        chip.writeAnswers = c.writeAnswers;
        EXPECT_EQ(Upgrade(OpenBySerial("Q1000001")), c.status);
        EXPECT_EQ(ChangedBytes(ControllerImage(), chip.eeprom()), c.changed);
    }
}

// A transfer that gets no answer in time is given up and the device closed
// to cancel it; the device is opened again and the rules send the request
// again, wherever in the read or the change it happens: the upgrade ends
// exactly upgraded, never with "Device not opened".
TEST_F(WebUsbDriver, ATimeoutAtAnyRequestIsSentAgainOnTheDeviceOpenedAgain) {
    std::size_t clean = 0;
    {
        auto& chip = browser.plug(ControllerImage(), u"USB Temperature Controller", u"Q1000001");
        ASSERT_EQ(Upgrade(OpenBySerial("Q1000001")), FT_OK);
        clean = chip.requests.size();
    }
    ASSERT_GT(clean, 100u);
    for (std::size_t at = 0; at < clean; ++at) {
        SCOPED_TRACE("timeout at request " + std::to_string(at));
        CloseAll();
        browser.devices.clear();
        auto& chip = browser.plug(ControllerImage(), u"USB Temperature Controller", u"Q1000001");
        chip.timeouts = {at};
        ASSERT_EQ(Upgrade(OpenBySerial("Q1000001")), FT_OK);
        EXPECT_EQ(ChangedBytes(ControllerImage(), chip.eeprom()), kProductIdAndChecksum);
        EXPECT_TRUE(chip.opened);
    }
}

// What an outcome makes the page explain, on each system the browser may
// run on: the workflow's guidance, in the page's section for that system.
TEST(PageGuidance, EachStateGetsItsAdvice) {
    using device::Call;
    using device::Failure;
    using page::Platform;
    using workflow::ControllerState;
    using workflow::UpgradeOutcome;
    using workflow::UpgradeResult;
    using Cause = d2xx::Refusal::Cause;
    const auto search = [](DWORD count) {
        workflow::SearchResult result;
        result.count = count;
        if (count > 0) {
            device::AttachedDevice controller;
            controller.vendorId = 0x0403;
            controller.productId = 0xD4C0;
            controller.type = FT_DEVICE_232R;
            controller.serialNumber = "Q1000001";
            result.devices = {controller};
            result.controllers = 1;
        }
        return workflow::GuidanceFor(result);
    };
    const auto upgrade = [](UpgradeOutcome outcome, std::optional<Failure> failure = {},
                            std::optional<ControllerState> after = {}, bool unplugged = false) {
        UpgradeResult result;
        result.outcome = outcome;
        result.failure = std::move(failure);
        if (after) {
            result.after = workflow::ControllerFacts{};
            result.after->state = *after;
        }
        result.unplugged = unplugged;
        return workflow::GuidanceFor(result);
    };
    const auto refusedOpen = [](Cause cause, std::uint16_t productId) {
        return Failure{Call::OpenBySerialNumber, FT_DEVICE_NOT_OPENED,
                       d2xx::core::DeviceRefusal{{cause, ""}, 0x0403, productId, 0}};
    };
    const auto failed = [](Call call, FT_STATUS status) {
        return Failure{call, status, std::nullopt};
    };
    struct Row {
        workflow::Guidance guidance;
        Platform platform;
        std::string_view key;
    };
    const Row rows[] = {
        {search(0), Platform::Mac, "no-device"},
        {search(1), Platform::Mac, ""},
        // On Windows nothing to choose mostly means no driver at all, a
        // refusal a driver other than WinUSB: each has its own advice.
        {search(0), Platform::Windows, "windows-no-device"},
        {upgrade(UpgradeOutcome::NoDevice), Platform::Windows, "windows-no-device"},
        {search(0), Platform::Linux, "no-device"},
        {search(1), Platform::Windows, ""},
        {upgrade(UpgradeOutcome::NotOpened, refusedOpen(Cause::Denied, 0xD4C0)), Platform::Linux,
         "linux-access"},
        {upgrade(UpgradeOutcome::NotOpened, refusedOpen(Cause::Busy, 0xD4C0)), Platform::Linux,
         "held"},
        {upgrade(UpgradeOutcome::NotOpened, refusedOpen(Cause::Denied, 0xD4C0)), Platform::Windows,
         "windows-driver"},
        {upgrade(UpgradeOutcome::NotOpened, refusedOpen(Cause::Denied, 0x6001)), Platform::Windows,
         "already-upgraded"},
        // Whatever the write's status, a controller gone after it was
        // unplugged while written.
        {upgrade(UpgradeOutcome::WriteFailed, failed(Call::ProgramRecord, FT_IO_ERROR),
                 ControllerState::Unreadable, true),
         Platform::ChromeOs, "unplugged-writing"},
        {upgrade(UpgradeOutcome::WriteFailed, failed(Call::ProgramRecord, FT_EEPROM_WRITE_FAILED),
                 ControllerState::Old),
         Platform::ChromeOs, "write-failed"},
        {upgrade(UpgradeOutcome::WriteFailed, failed(Call::ProgramRecord, FT_EEPROM_WRITE_FAILED),
                 ControllerState::Interrupted),
         Platform::ChromeOs, "finish-cut-short"},
        {upgrade(UpgradeOutcome::NotRecognised, failed(Call::ReadRecord, FT_EEPROM_READ_FAILED)),
         Platform::Android, "read-failed"},
        {upgrade(UpgradeOutcome::NotRecognised, failed(Call::ReadRecord, FT_DEVICE_NOT_FOUND)),
         Platform::Android, "unplugged"},
        {upgrade(UpgradeOutcome::NotRecognised, failed(Call::ReadRecord, FT_NOT_SUPPORTED)),
         Platform::Android, "other-chip"},
        {upgrade(UpgradeOutcome::NotOpened, failed(Call::OpenBySerialNumber, FT_DEVICE_NOT_FOUND)),
         Platform::Other, "no-controller"},
        {upgrade(UpgradeOutcome::Upgraded), Platform::Linux, "upgraded"},
        {workflow::ChooserCancelled(), Platform::Linux, "chooser-cancelled"},
        {workflow::ChooserCancelled(), Platform::Windows, "windows-no-device"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(page::SectionFor(row.guidance, row.platform), row.key);
    }
}

}  // namespace
