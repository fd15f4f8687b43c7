// An upgrade over USB that meets a fault at any request (the write
// preamble, each EEPROM write, each confirming read, the read-back, the
// first read): a stall, a short answer, a write acknowledged but not kept,
// or an unplug; and two faults in a row. Afterwards the chip holds its
// image as read, exactly the upgrade, or the interrupted state (the new id
// under the old checksum) and never anything else; the next Upgrade
// finishes the job.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "UpgradeController.h"
#include "chip_state.h"
#include "driver_core.h"
#include "driver_faults.h"
#include "driver_upgrade.h"
#include "ee_program.h"
#include "fault_table.h"
#include "request_plan.h"
#include "usb_fixture.h"

namespace {

using testsupport::ChipState;
using testsupport::Classify;
using usbemu::Ft232rChip;
using usbemu::RequestFault;
using usbtests::ControllerImage;
using usbtests::UsbFixture;
using Seen = std::vector<std::string>;

const Seen kUpgraded = {"status: 54464", "info: Old USB Configuration found", "info: Upgraded"};
const Seen kNotNeeded = {"status: 24577", "info: Upgrade not needed on this controller"};
const Seen kWriteFailed = {"status: 54464", "info: Old USB Configuration found",
                           "error: FT_EE_Program - EEPROM write failed..."};
const Seen kUnplugged = {"status: 54464", "info: Old USB Configuration found",
                         "error: FT_EE_Program - Device not found..."};

const std::string kRead = "EEPROM read (0x90)";
const std::string kWrite = "EEPROM write (0x91)";
// Before the writes the latency timer is read, set to 0x77 and read back;
// after them it is set back (the second "set latency").
const std::vector<std::string> kPreamble = {"get latency (0x0A)", "set latency (0x09)"};
constexpr std::size_t kPreambleRequests = 3;
const std::string kSetLatency = "set latency (0x09)";
// The upgrade's EEPROM requests, as the rules plan them (request_plan.h):
// the first read; words 2 (twice), 3, 62 (twice), 63, each pair read (two
// words) before it is written and after, before the next goes; the
// read-back of the whole image after the last.
const testsupport::UpgradePlan kPlan = testsupport::PlanOfUpgrade();
const std::size_t kWords = kPlan.words;  // the first read
const std::size_t kWritesPerPair = kPlan.writesPerPair;
const std::size_t kWrites = kPlan.writes;
const std::size_t kIdConfirm = kPlan.idConfirm;
const std::size_t kChecksumConfirm = kPlan.checksumConfirm;
const std::size_t kPairReads = kPlan.pairReads;
const std::size_t kReadBack = kPlan.readBack;
// Read-back requests tried: the first, one in the middle, the last. Every
// one of them goes through the same code as the first.
const std::vector<std::size_t> kReadBackSamples = {0, 31, 63};

struct Arm {
    std::string kind;
    std::size_t passBefore;
    RequestFault fault;
    bool persistent = false;
    int times = 1;  // the same fault on this many requests in a row
};

struct FaultCase {
    std::string name;
    Arm arm;
    Seen seen;
    ChipState after;
};

std::vector<FaultCase> OneOffFaults() {
    std::vector<FaultCase> cases;
    for (const auto& kind : kPreamble) {
        cases.push_back(
            {"stall at " + kind, {kind, 0, RequestFault::Stall}, kUpgraded, ChipState::Upgraded});
    }
    cases.push_back({"stall at the latency timer's restoring",
                     {kSetLatency, 1, RequestFault::Stall},
                     kUpgraded,
                     ChipState::Upgraded});
    for (std::size_t k = 0; k < kWrites; ++k) {
        cases.push_back({"stall at write " + std::to_string(k),
                         {kWrite, k, RequestFault::Stall},
                         kUpgraded,
                         ChipState::Upgraded});
        cases.push_back({"write " + std::to_string(k) + " lost",
                         {kWrite, k, RequestFault::Lost},
                         kUpgraded,
                         ChipState::Upgraded});
    }
    for (std::size_t k = 0; k < kPairReads; ++k) {
        cases.push_back({"stall at read " + std::to_string(k) + " around the pairs",
                         {kRead, kWords + k, RequestFault::Stall},
                         kUpgraded,
                         ChipState::Upgraded});
        cases.push_back({"short read " + std::to_string(k) + " around the pairs",
                         {kRead, kWords + k, RequestFault::Short},
                         kUpgraded,
                         ChipState::Upgraded});
    }
    for (const std::size_t k : kReadBackSamples) {
        cases.push_back({"stall at read-back " + std::to_string(k),
                         {kRead, kReadBack + k, RequestFault::Stall},
                         kUpgraded,
                         ChipState::Upgraded});
        cases.push_back({"short read-back " + std::to_string(k),
                         {kRead, kReadBack + k, RequestFault::Short},
                         kUpgraded,
                         ChipState::Upgraded});
    }
    for (const std::size_t k : {0, 63}) {
        cases.push_back({"stall at read " + std::to_string(k),
                         {kRead, std::size_t(k), RequestFault::Stall},
                         kUpgraded,
                         ChipState::Upgraded});
        cases.push_back({"short read " + std::to_string(k),
                         {kRead, std::size_t(k), RequestFault::Short},
                         kUpgraded,
                         ChipState::Upgraded});
    }
    return cases;
}

std::vector<FaultCase> LastingFaults() {
    std::vector<FaultCase> cases;
    // A genuine chip commits the id pair with its odd word (write 2).
    const auto afterWrite = [](std::size_t k) {
        return k < kWritesPerPair ? ChipState::AsRead : ChipState::Interrupted;
    };
    for (std::size_t k = 0; k < kWrites; ++k) {
        cases.push_back({"writes stall from write " + std::to_string(k),
                         {kWrite, k, RequestFault::Stall, true},
                         kWriteFailed,
                         afterWrite(k)});
        cases.push_back({"write " + std::to_string(k) + " stalls on every attempt",
                         {kWrite, k, RequestFault::Stall, false, d2xx::eeprom::kAttempts},
                         kWriteFailed,
                         ChipState::AsRead});
        cases.push_back({"unplugged at write " + std::to_string(k),
                         {kWrite, k, RequestFault::Unplug},
                         kUnplugged,
                         afterWrite(k)});
    }
    for (const auto& kind : kPreamble) {
        cases.push_back({"unplugged at " + kind,
                         {kind, 0, RequestFault::Unplug},
                         kUnplugged,
                         ChipState::AsRead});
    }
    // The EEPROM was written and verified: that is the outcome. The latency
    // timer goes back to its default when the chip is plugged in again.
    cases.push_back({"unplugged at the latency timer's restoring",
                     {kSetLatency, 1, RequestFault::Unplug},
                     kUpgraded,
                     ChipState::Upgraded});
    // Unplugged while the id pair is checked: as read; while it is
    // confirmed, or the checksum pair checked: the new id under the old
    // checksum; while the checksum pair is confirmed: the upgrade.
    for (std::size_t k = 0; k < kPairReads; ++k) {
        cases.push_back({"unplugged at read " + std::to_string(k) + " around the pairs",
                         {kRead, kWords + k, RequestFault::Unplug},
                         kUnplugged,
                         kWords + k < kIdConfirm         ? ChipState::AsRead
                         : kWords + k < kChecksumConfirm ? ChipState::Interrupted
                                                         : ChipState::Upgraded});
    }
    for (const std::size_t k : kReadBackSamples) {
        cases.push_back({"unplugged at read-back " + std::to_string(k),
                         {kRead, kReadBack + k, RequestFault::Unplug},
                         kUnplugged,
                         ChipState::Upgraded});
    }
    // The id pair written, but no read answers from then on: it is never
    // confirmed, so the checksum pair is never written, and it is put back.
    cases.push_back({"reads stall from the first confirming read",
                     {kRead, kIdConfirm, RequestFault::Stall, true},
                     kWriteFailed,
                     ChipState::AsRead});
    // Both pairs confirmed, but the read-back never answers: the rest of
    // the image cannot be checked, so it is no "Upgraded".
    cases.push_back({"read-back stalls throughout",
                     {kRead, kReadBack, RequestFault::Stall, true},
                     kWriteFailed,
                     ChipState::Upgraded});
    return cases;
}

// Two faults in a row, each beginning with a write of word 2 that the chip
// acknowledges but does not keep. Without the confirming reads each left
// word 2 = 0xD4C0 under the upgraded image's checksum: a chip no read
// recognises, that comes up without its serial number. Word 2 goes out
// twice, so the chip latched it all the same.
struct TwoFaultCase {
    std::string name;
    Arm second;
    Seen seen;
    ChipState after;
};

std::vector<TwoFaultCase> TwoFaultsInARow() {
    return {
        // The id pair landed from its second even write.
        {"then unplugged at the next read",
         {kRead, kIdConfirm, RequestFault::Unplug},
         kUnplugged,
         ChipState::Interrupted},
        {"then unplugged at the checksum pair's first write",
         {kWrite, kWritesPerPair, RequestFault::Unplug},
         kUnplugged,
         ChipState::Interrupted},
        // Word 63 lost in turn: confirmed on the pair's next attempt.
        {"then word 63's write lost",
         {kWrite, kWrites - 1, RequestFault::Lost},
         kUpgraded,
         ChipState::Upgraded},
    };
}

void ArmFault(Ft232rChip& chip, const Arm& arm) {
    for (int i = 0; i < arm.times; ++i) {
        chip.failRequests(arm.kind, arm.passBefore, arm.fault, arm.persistent);
    }
}

class UpgradeFaultsOverUsb : public UsbFixture {
protected:
    void Fresh() {
        TearDown();
        SetUp();
    }

    // A fresh old controller with `arms` armed, upgraded once: the messages
    // and the state it is left in must be `c`'s. The chip, for more checks.
    Ft232rChip& UpgradeMeeting(const FaultCase& c, const std::vector<Arm>& arms) {
        Fresh();
        auto& chip = bus->plug(ControllerImage(), 1, 4);
        for (const Arm& arm : arms) ArmFault(chip, arm);
        workflow::UpgradeController();
        EXPECT_EQ(TakeSeen(), c.seen);
        EXPECT_EQ(Classify(ControllerImage(), chip.eeprom()), c.after);
        return chip;
    }
};

TEST_F(UpgradeFaultsOverUsb, AOneOffFailureAtAnyRequestIsRetriedAndTheUpgradeLands) {
    for (const auto& c : OneOffFaults()) {
        SCOPED_TRACE(c.name);
        UpgradeMeeting(c, {c.arm});
    }
}

TEST_F(UpgradeFaultsOverUsb, ALastingFailureLeavesAStateTheNextUpgradeFinishes) {
    std::vector<std::pair<FaultCase, std::vector<Arm>>> cases;
    for (const auto& c : LastingFaults()) cases.push_back({c, {c.arm}});
    const Arm lostIdWrite = {kWrite, 0, RequestFault::Lost};
    for (const auto& c : TwoFaultsInARow()) {
        cases.push_back(
            {{"lost id write, " + c.name, c.second, c.seen, c.after}, {lostIdWrite, c.second}});
    }
    for (const auto& [c, arms] : cases) {
        SCOPED_TRACE(c.name);
        auto& chip = UpgradeMeeting(c, arms);

        // The fault goes; an unplugged chip is plugged in again and
        // enumerates from what its EEPROM now holds. The user presses
        // Upgrade again in the same run.
        chip.clearFaults();
        const bool replugged = chip.gone();
        if (replugged) bus->replug(chip);
        workflow::UpgradeController();
        const bool upgradedBefore = c.after == ChipState::Upgraded;
        EXPECT_EQ(TakeSeen(), upgradedBefore ? kNotNeeded : kUpgraded);
        EXPECT_EQ(Classify(ControllerImage(), chip.eeprom()), ChipState::Upgraded);
        if (replugged && c.after == ChipState::Interrupted) {
            // Its checksum wrong, the chip came back with the built-in
            // 0403:6001 and no serial number, and the kernel's serial
            // driver took it: finishing the upgrade left that alone.
            EXPECT_EQ(chip.identity().serialNumber, u"");
            EXPECT_EQ(chip.kernelDriver(), "ftdi_sio");
            EXPECT_EQ(chip.usbfsRequests("claim"), 0u);
            EXPECT_EQ(chip.usbfsRequests("disconnect"), 0u);
            EXPECT_EQ(chip.requestCount("reset (0x00)"), 0u);
        }
    }
}

// A request the chip never answers: libusb gives up on it at the backend's
// timeout and cancels it, the rules send it again on the same handle, and
// nothing is left pending. About a second a case.
TEST_F(UpgradeFaultsOverUsb, ARequestNeverAnsweredIsCancelledAtItsTimeoutAndSentAgain) {
    const FaultCase cases[] = {
        {"the first read", {kRead, 0, RequestFault::Silent}, kUpgraded, ChipState::Upgraded},
        {"the id's write", {kWrite, 0, RequestFault::Silent}, kUpgraded, ChipState::Upgraded},
        {"the id pair's odd word, written",
         {kWrite, 2, RequestFault::SilentAfterDone},
         kUpgraded,
         ChipState::Upgraded},
        {"the id pair's confirming read",
         {kRead, kIdConfirm, RequestFault::Silent},
         kUpgraded,
         ChipState::Upgraded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& chip = UpgradeMeeting(c, {c.arm});
        EXPECT_EQ(chip.usbfsRequests("discard"), 1u);
        EXPECT_EQ(bus->heldUrbs(chip), 0u);
    }
}

// The word port's requests: the EEPROM's, and the latency timer's around
// the writes.
const std::vector<std::string> kWordPortRequests = {kRead, kWrite, "get latency (0x0A)",
                                                    kSetLatency};

// The two-fault table's bench: one emulated chip, plugged in afresh for each
// case; faults strike the word port's requests.
class UsbRig final : public testsupport::faults::Rig {
public:
    explicit UsbRig(usbemu::UsbTestbed& bus) : bus_(bus) {}

    void plug(const d2xx::eeprom::Image& image,
              const testsupport::faults::ChipSetting& setting) override {
        if (chip_ == nullptr) chip_ = &bus_.plug(image, 1, 4);
        chip_->clearFaults();
        driver_.clear();
        chip_->setEeprom(image);
        chip_->setChipModel(setting.model, setting.powerUpLatch);
        bus_.replug(*chip_);
        baseline_ = total();
        copies_.clear();
        d2xx::core::setWriteCopies(&copies_);
    }
    void arm(const testsupport::faults::FaultAt& fault) override {
        if (fault.where == testsupport::faults::Where::Driver) {
            driver_.arm(fault);
            return;
        }
        chip_->setTearPattern(fault.tear);
        chip_->failRequests(kWordPortRequests, fault.request, requestFault(fault.fault));
    }
    std::vector<testsupport::faults::FaultKind> kinds() const override {
        return testsupport::faults::KindsThroughTheDriver();
    }
    bool copyKept() override {
        const auto kept = copies_.kept();
        return std::find(kept.begin(), kept.end(), ControllerImage(0x6001)) != kept.end();
    }
    void clearFaults() override {
        chip_->clearFaults();
        driver_.clear();
    }
    FT_STATUS upgrade() override {
        return testsupport::UpgradeThrough(testsupport::LinkedDriver());
    }
    std::size_t requests() override { return total() - baseline_; }
    d2xx::eeprom::Image image() override { return chip_->eeprom(); }
    bool unplugged() override { return chip_->gone(); }
    void replug() override { bus_.replug(*chip_); }

private:
    static RequestFault requestFault(d2xx::sim::Fault fault) {
        switch (fault) {
            case d2xx::sim::Fault::Stalled:
                return RequestFault::Stall;
            case d2xx::sim::Fault::DoneButStalled:
                return RequestFault::StallAfterDone;
            case d2xx::sim::Fault::Lost:
                return RequestFault::Lost;
            case d2xx::sim::Fault::Unplug:
                return RequestFault::Unplug;
            case d2xx::sim::Fault::UnplugAfter:
                return RequestFault::UnplugAfterDone;
            case d2xx::sim::Fault::Garbled:
                return RequestFault::Garbled;
            case d2xx::sim::Fault::Torn:
                return RequestFault::Torn;
        }
        return RequestFault::Stall;
    }
    std::size_t total() const {
        std::size_t n = 0;
        for (const auto& kind : kWordPortRequests) n += chip_->requestCount(kind);
        return n;
    }

    usbemu::UsbTestbed& bus_;
    Ft232rChip* chip_ = nullptr;
    std::size_t baseline_ = 0;
    d2xx::eeprom::WriteCopiesInMemory copies_;
    testsupport::faults::DriverFaults driver_{d2xx::defaultBackend(),
                                              [this] { bus_.unplug(*chip_); }};
};

// The emulator serves a case (two or three upgrades and a replug) in about a
// quarter of a second, too slow for every pair of positions: the table runs
// over the requests from the latency timer's to the checksum pair's last
// confirming read and the read-back's first, one case in 100 of those,
// drawn with a fixed seed (about 120 cases for each latch model). The
// shared rules and the other ports run every pair.
class UsbTwoFaults : public UpgradeFaultsOverUsb,
                     public ::testing::WithParamInterface<testsupport::faults::ChipSetting> {};

TEST_P(UsbTwoFaults, AroundTheWritesASampleOfPairsEndsInAStateTheNextRunFinishes) {
    UsbRig rig(*bus);
    testsupport::faults::Selection around;
    around.from = kWords;  // the preamble's first request
    around.to = kWords + kPreambleRequests + kPairReads + kWrites + 1;
    around.sampleOneIn = 100;
    around.seed = 21;
    const auto run = testsupport::faults::RunTwoFaultTable(rig, {GetParam()}, around);
    d2xx::core::setWriteCopies(nullptr);
    EXPECT_EQ(run.failures, 0u);
    EXPECT_GT(run.cases, 80u);
}

std::string SettingName(const ::testing::TestParamInfo<testsupport::faults::ChipSetting>& info) {
    return testsupport::faults::Identifier(info.param);
}

// The two latch models, and the chip that needs the latency timer set: its
// requests travel over USB with the EEPROM's, and meet faults too.
INSTANTIATE_TEST_SUITE_P(
    Models, UsbTwoFaults,
    ::testing::Values(testsupport::faults::ChipSetting{d2xx::sim::ChipModel::PairLatch},
                      testsupport::faults::ChipSetting{d2xx::sim::ChipModel::LatchRegister},
                      testsupport::faults::ChipSetting{d2xx::sim::ChipModel::AndUnlessLatency77}),
    SettingName);

}  // namespace
