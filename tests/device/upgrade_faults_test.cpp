// An upgrade that meets a fault at any EEPROM request, on the simulated bus
// through the real workflow and access unit: what the user sees, what the
// chip holds afterwards (as read, exactly upgraded, or the interrupted
// state, never anything else), and that the next Upgrade finishes the job.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "D2XXUnitnew.h"
#include "UpgradeController.h"
#include "chip_images.h"
#include "chip_state.h"
#include "ee_program.h"
#include "sim_bus.h"
#include "sim_fixture.h"

namespace {

namespace sim = d2xx::sim;
using Seen = std::vector<std::string>;
using testsupport::ChipState;
using testsupport::Classify;
using testsupport::ControllerImage;

const Seen kUpgraded = {"status: 54464", "info: Old USB Configuration found", "info: Upgraded"};
const Seen kWriteFailed = {"status: 54464", "info: Old USB Configuration found",
                           "error: FT_EE_Program - EEPROM write failed..."};
const Seen kUnplugged = {"status: 54464", "info: Old USB Configuration found",
                         "error: FT_EE_Program - Device not found..."};

// The upgrade's requests: a read of the 64 words; the id pair (writes 0
// and 1: words 2 and 3) and its two confirming reads; the checksum pair
// (writes 2 and 3: words 62 and 63) and its two; the read-back of the 64
// words. Reads are counted from the first read's first word.
constexpr std::size_t kWords = 64;
constexpr std::size_t kWrites = 4;
constexpr std::size_t kConfirmingReads = 4;
constexpr std::size_t kReadBack = kWords + kConfirmingReads;  // its first word

struct FaultCase {
    std::string name;
    std::function<void(sim::ChipId)> arm;
    Seen seen;
    ChipState after;
};

std::vector<FaultCase> OneOffFaults() {
    std::vector<FaultCase> cases;
    for (std::size_t k = 0; k < kWords; ++k) {
        cases.push_back({"read " + std::to_string(k),
                         [k](sim::ChipId c) {
                             sim::failRequests(c, sim::Request::EepromRead, k, sim::Fault::Refused);
                         },
                         kUpgraded, ChipState::Upgraded});
    }
    for (std::size_t k = 0; k < kWrites; ++k) {
        cases.push_back({"write " + std::to_string(k),
                         [k](sim::ChipId c) {
                             sim::failRequests(c, sim::Request::EepromWrite, k,
                                               sim::Fault::Refused);
                         },
                         kUpgraded, ChipState::Upgraded});
    }
    for (std::size_t k = 0; k < kConfirmingReads; ++k) {
        cases.push_back({"confirming read " + std::to_string(k),
                         [k](sim::ChipId c) {
                             sim::failRequests(c, sim::Request::EepromRead, kWords + k,
                                               sim::Fault::Refused);
                         },
                         kUpgraded, ChipState::Upgraded});
    }
    for (std::size_t k = 0; k < kWrites; ++k) {
        cases.push_back({"write " + std::to_string(k) + " lost",
                         [k](sim::ChipId c) {
                             sim::failRequests(c, sim::Request::EepromWrite, k, sim::Fault::Lost);
                         },
                         kUpgraded, ChipState::Upgraded});
    }
    for (std::size_t k = 0; k < kWords; ++k) {
        cases.push_back({"read-back " + std::to_string(k),
                         [k](sim::ChipId c) {
                             sim::failRequests(c, sim::Request::EepromRead, kReadBack + k,
                                               sim::Fault::Refused);
                         },
                         kUpgraded, ChipState::Upgraded});
    }
    return cases;
}

std::vector<FaultCase> LastingFaults() {
    std::vector<FaultCase> cases;
    // The id pair lands with its odd word (the second write): from then on
    // the chip holds the new id under the old checksum until the checksum
    // pair lands too.
    for (std::size_t k = 0; k < kWrites; ++k) {
        cases.push_back({"writes refused from write " + std::to_string(k),
                         [k](sim::ChipId c) {
                             sim::failRequests(c, sim::Request::EepromWrite, k, sim::Fault::Refused,
                                               true);
                         },
                         kWriteFailed, k < 2 ? ChipState::AsRead : ChipState::Interrupted});
    }
    // A write refused on every attempt, the chip fine again afterwards:
    // whatever landed is put back, and the chip is as read.
    for (std::size_t k = 0; k < kWrites; ++k) {
        cases.push_back({"write " + std::to_string(k) + " refused on every attempt",
                         [k](sim::ChipId c) {
                             for (int attempt = 0; attempt < d2xx::eeprom::kAttempts; ++attempt) {
                                 sim::failRequests(c, sim::Request::EepromWrite, k,
                                                   sim::Fault::Refused);
                             }
                         },
                         kWriteFailed, ChipState::AsRead});
    }
    for (std::size_t k = 0; k < kWrites; ++k) {
        cases.push_back({"unplugged at write " + std::to_string(k),
                         [k](sim::ChipId c) {
                             sim::failRequests(c, sim::Request::EepromWrite, k, sim::Fault::Unplug);
                         },
                         kUnplugged, k < 2 ? ChipState::AsRead : ChipState::Interrupted});
    }
    // Unplugged while the id pair is being confirmed, the chip holds the
    // new id under the old checksum; while the checksum pair is, the upgrade.
    for (std::size_t k = 0; k < kConfirmingReads; ++k) {
        cases.push_back({"unplugged at confirming read " + std::to_string(k),
                         [k](sim::ChipId c) {
                             sim::failRequests(c, sim::Request::EepromRead, kWords + k,
                                               sim::Fault::Unplug);
                         },
                         kUnplugged, k < 2 ? ChipState::Interrupted : ChipState::Upgraded});
    }
    for (std::size_t k = 0; k < kWords; ++k) {
        cases.push_back({"unplugged at read-back " + std::to_string(k),
                         [k](sim::ChipId c) {
                             sim::failRequests(c, sim::Request::EepromRead, kReadBack + k,
                                               sim::Fault::Unplug);
                         },
                         kUnplugged, ChipState::Upgraded});
    }
    // The id pair written, but no read answers from then on: it is never
    // confirmed, so the checksum pair is never written; it is put back
    // (unconfirmed too) and the chip is as read.
    cases.push_back({"reads refused from the first confirming read",
                     [](sim::ChipId c) {
                         sim::failRequests(c, sim::Request::EepromRead, kWords, sim::Fault::Refused,
                                           true);
                     },
                     kWriteFailed, ChipState::AsRead});
    // Both pairs confirmed, but the read-back never answers: the rest of
    // the image cannot be checked, so it is no "Upgraded".
    cases.push_back({"read-back refused throughout",
                     [](sim::ChipId c) {
                         sim::failRequests(c, sim::Request::EepromRead, kReadBack,
                                           sim::Fault::Refused, true);
                     },
                     kWriteFailed, ChipState::Upgraded});
    // Writes acknowledged but never stored: the read-back catches it, and
    // the undo (which does not stick either) leaves the chip as read.
    cases.push_back({"writes do not stick",
                     [](sim::ChipId c) { sim::setWritesDoNotStick(c, true); }, kWriteFailed,
                     ChipState::AsRead});
    return cases;
}

// Two faults in a row, each beginning with a write of word 2 that the chip
// acknowledges but does not keep. Without the confirming reads each left
// word 2 = 0xD4C0 under the upgraded image's checksum: a chip no read
// recognises, that comes up without its serial number.
std::vector<FaultCase> TwoFaultsInARow() {
    const auto lostIdWrite = [](sim::ChipId c) {
        sim::failRequests(c, sim::Request::EepromWrite, 0, sim::Fault::Lost);
    };
    return {
        // The first confirming read: the chip as read, nothing more sent.
        {"lost id write, then unplugged at the next read",
         [=](sim::ChipId c) {
             lostIdWrite(c);
             sim::failRequests(c, sim::Request::EepromRead, kWords, sim::Fault::Unplug);
         },
         kUnplugged, ChipState::AsRead},
        // Write 4 was the first undo write; now it is the checksum pair's
        // even word, sent only once the id pair was confirmed.
        {"lost id write, then unplugged at write 4",
         [=](sim::ChipId c) {
             lostIdWrite(c);
             sim::failRequests(c, sim::Request::EepromWrite, 4, sim::Fault::Unplug);
         },
         kUnplugged, ChipState::Interrupted},
        // Write 5 was the undo's write of word 63; now it is the checksum
        // pair's odd word, lost in turn, and confirmed on the next attempt.
        {"lost id write, then write 5 lost",
         [=](sim::ChipId c) {
             lostIdWrite(c);
             sim::failRequests(c, sim::Request::EepromWrite, 5, sim::Fault::Lost);
         },
         kUpgraded, ChipState::Upgraded},
    };
}

class UpgradeFaults : public testsupport::SimFixture {
protected:
    void Fresh() {
        TearDown();
        SetUp();
    }
};

TEST_F(UpgradeFaults, AOneOffFailureAtAnyRequestIsRetriedAndTheUpgradeLands) {
    for (const auto& c : OneOffFaults()) {
        SCOPED_TRACE(c.name);
        Fresh();
        const auto original = ControllerImage();
        const auto chip = sim::attach(original);
        c.arm(chip);
        workflow::UpgradeController();
        EXPECT_EQ(TakeSeen(), c.seen);
        EXPECT_EQ(Classify(original, sim::image(chip)), c.after);
    }
}

TEST_F(UpgradeFaults, ALastingFailureLeavesAStateTheNextUpgradeFinishes) {
    auto cases = LastingFaults();
    for (auto& c : TwoFaultsInARow()) cases.push_back(std::move(c));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const auto original = ControllerImage();
        const auto chip = sim::attach(original);
        c.arm(chip);
        workflow::UpgradeController();
        EXPECT_EQ(TakeSeen(), c.seen);
        const auto left = sim::image(chip);
        EXPECT_EQ(Classify(original, left), c.after);

        // The fault goes (the chip is plugged in again if it went); the
        // user presses Upgrade again in the same run.
        sim::ChipId again = chip;
        if (sim::openHandleCount() > 0 && c.seen == kUnplugged) {
            again = sim::attach(left);
        } else {
            sim::clearFaults(chip);
            sim::setWritesDoNotStick(chip, false);
        }
        workflow::UpgradeController();
        if (c.after == ChipState::Upgraded) {
            EXPECT_EQ(TakeSeen(),
                      (Seen{"status: 24577", "info: Upgrade not needed on this controller"}));
        } else {
            EXPECT_EQ(TakeSeen(), kUpgraded);
        }
        EXPECT_EQ(Classify(original, sim::image(again)), ChipState::Upgraded);
    }
}

TEST_F(UpgradeFaults, AnInterruptedUpgradeReadsAsTheImageItsChecksumVouchesFor) {
    // The new id under the old checksum, as a cut-short upgrade leaves it;
    // the chip enumerates without its serial number, as a chip whose
    // checksum is wrong does.
    const auto original = ControllerImage();
    auto interrupted = original;
    interrupted[4] = 0x01;
    interrupted[5] = 0x60;
    const auto chip = sim::attach(interrupted);

    workflow::UpgradeController();
    EXPECT_EQ(TakeSeen(), kUpgraded);
    EXPECT_EQ(sim::image(chip), ControllerImage(0x6001));
    // Only the checksum pair was missing.
    EXPECT_EQ(sim::requestCount(chip, sim::Request::EepromWrite), 2u);
}

TEST_F(UpgradeFaults, AnyOtherBadChecksumStaysAFailedRead) {
    const auto original = ControllerImage();
    struct Case {
        const char* name;
        std::size_t byte;
        std::uint8_t value;
    };
    // Near misses of the interrupted state: another id, another changed
    // word beside the id, the id's partner word changed.
    const Case cases[] = {
        {"id 0x6015", 4, 0x15}, {"id and power", 9, 0x30}, {"bcdDevice", 6, 0x01}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        auto image = original;
        image[4] = 0x01;
        image[5] = 0x60;
        image[c.byte] = c.value;
        const auto chip = sim::attach(image, {"USB Temperature Controller", "Q1000001"});
        workflow::UpgradeController();
        EXPECT_EQ(TakeSeen(), (Seen{"error: FT_EE_Read  - EEPROM read failed...", "status: 0",
                                    "info: USB device not recognized"}));
        EXPECT_EQ(sim::image(chip), image);
        EXPECT_EQ(sim::requestCount(chip, sim::Request::EepromWrite), 0u);
    }
}

}  // namespace
