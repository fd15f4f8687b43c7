// An upgrade over USB that meets a fault at any request (the write
// preamble, each EEPROM write, each confirming read, the read-back, the
// first read): a stall, a short answer, a write acknowledged but not kept,
// or an unplug; and two faults in a row. Afterwards the chip holds its
// image as read, exactly the upgrade, or the interrupted state (the new id
// under the old checksum) and never anything else; the next Upgrade
// finishes the job.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "UpgradeController.h"
#include "chip_state.h"
#include "ee_program.h"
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
// Before the writes the latency timer is read, then set to 0x77; after
// them it is set back (the second "set latency").
const std::vector<std::string> kPreamble = {"get latency (0x0A)", "set latency (0x09)"};
const std::string kSetLatency = "set latency (0x09)";
constexpr std::size_t kWords = 64;  // the first read
constexpr std::size_t kWrites = 4;  // words 2, 3, 62, 63
// Each pair is read back (two words) before the next goes; the read-back
// of the whole image follows the last.
constexpr std::size_t kConfirmingReads = 4;
constexpr std::size_t kReadBack = kWords + kConfirmingReads;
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
    for (std::size_t k = 0; k < kConfirmingReads; ++k) {
        cases.push_back({"stall at confirming read " + std::to_string(k),
                         {kRead, kWords + k, RequestFault::Stall},
                         kUpgraded,
                         ChipState::Upgraded});
        cases.push_back({"short confirming read " + std::to_string(k),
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
    // A genuine chip commits the id pair with its odd word (write 1).
    const auto afterWrite = [](std::size_t k) {
        return k < 2 ? ChipState::AsRead : ChipState::Interrupted;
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
    // Unplugged while the id pair is confirmed: the new id under the old
    // checksum; while the checksum pair is: the upgrade.
    for (std::size_t k = 0; k < kConfirmingReads; ++k) {
        cases.push_back({"unplugged at confirming read " + std::to_string(k),
                         {kRead, kWords + k, RequestFault::Unplug},
                         kUnplugged,
                         k < 2 ? ChipState::Interrupted : ChipState::Upgraded});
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
                     {kRead, kWords, RequestFault::Stall, true},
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
// recognises, that comes up without its serial number.
struct TwoFaultCase {
    std::string name;
    Arm second;
    Seen seen;
    ChipState after;
};

std::vector<TwoFaultCase> TwoFaultsInARow() {
    return {
        // The first confirming read: the chip as read, nothing more sent.
        {"then unplugged at the next read",
         {kRead, kWords, RequestFault::Unplug},
         kUnplugged,
         ChipState::AsRead},
        // Write 4 was the first undo write; now it is the checksum pair's
        // even word, sent only once the id pair was confirmed.
        {"then unplugged at write 4",
         {kWrite, 4, RequestFault::Unplug},
         kUnplugged,
         ChipState::Interrupted},
        // Write 5 was the undo's write of word 63; now it is the checksum
        // pair's odd word, lost in turn, and confirmed on the next attempt.
        {"then write 5 lost", {kWrite, 5, RequestFault::Lost}, kUpgraded, ChipState::Upgraded},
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
};

TEST_F(UpgradeFaultsOverUsb, AOneOffFailureAtAnyRequestIsRetriedAndTheUpgradeLands) {
    for (const auto& c : OneOffFaults()) {
        SCOPED_TRACE(c.name);
        Fresh();
        const auto original = ControllerImage();
        auto& chip = bus->plug(original, 1, 4);
        ArmFault(chip, c.arm);
        workflow::UpgradeController();
        EXPECT_EQ(TakeSeen(), c.seen);
        EXPECT_EQ(Classify(original, chip.eeprom()), c.after);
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
        Fresh();
        const auto original = ControllerImage();
        auto& chip = bus->plug(original, 1, 4);
        for (const Arm& arm : arms) ArmFault(chip, arm);
        workflow::UpgradeController();
        EXPECT_EQ(TakeSeen(), c.seen);
        EXPECT_EQ(Classify(original, chip.eeprom()), c.after);

        // The fault goes; an unplugged chip is plugged in again and
        // enumerates from what its EEPROM now holds. The user presses
        // Upgrade again in the same run.
        chip.clearFaults();
        const bool replugged = chip.gone();
        if (replugged) bus->replug(chip);
        workflow::UpgradeController();
        const bool upgradedBefore = c.after == ChipState::Upgraded;
        EXPECT_EQ(TakeSeen(), upgradedBefore ? kNotNeeded : kUpgraded);
        EXPECT_EQ(Classify(original, chip.eeprom()), ChipState::Upgraded);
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

}  // namespace
