// An upgrade that meets a fault at any EEPROM request, on the simulated bus
// through the real workflow and access unit: what the user sees, what the
// chip holds afterwards (as read, exactly upgraded, or the interrupted
// state, never anything else), and that the next Upgrade finishes the job.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ControllerState.h"
#include "D2XXUnitnew.h"
#include "UpgradeController.h"
#include "chip_images.h"
#include "chip_state.h"
#include "ee_program.h"
#include "request_plan.h"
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

// The upgrade's requests, as the rules plan them (request_plan.h): a read
// of the 64 words; the id pair's two words read, then written (writes 0 to
// 2: word 2 twice, word 3) and read back; the checksum pair's the same way
// (writes 3 to 5: word 62 twice, word 63); the read-back of the 64 words.
const testsupport::UpgradePlan kPlan = testsupport::PlanOfUpgrade();
const std::size_t kWords = kPlan.words;
const std::size_t kWritesPerPair = kPlan.writesPerPair;
const std::size_t kWrites = kPlan.writes;
const std::size_t kIdCheck = kPlan.idCheck;
const std::size_t kIdConfirm = kPlan.idConfirm;
const std::size_t kChecksumCheck = kPlan.checksumCheck;
const std::size_t kChecksumConfirm = kPlan.checksumConfirm;
const std::size_t kPairReads = kPlan.pairReads;
const std::size_t kReadBack = kPlan.readBack;  // its first word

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
                             sim::failRequests(c, sim::Request::EepromRead, k, sim::Fault::Stalled);
                         },
                         kUpgraded, ChipState::Upgraded});
    }
    for (std::size_t k = 0; k < kWrites; ++k) {
        cases.push_back({"write " + std::to_string(k),
                         [k](sim::ChipId c) {
                             sim::failRequests(c, sim::Request::EepromWrite, k,
                                               sim::Fault::Stalled);
                         },
                         kUpgraded, ChipState::Upgraded});
    }
    for (std::size_t k = 0; k < kPairReads; ++k) {
        cases.push_back({"read " + std::to_string(k) + " around the pairs",
                         [k](sim::ChipId c) {
                             sim::failRequests(c, sim::Request::EepromRead, kWords + k,
                                               sim::Fault::Stalled);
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
                                               sim::Fault::Stalled);
                         },
                         kUpgraded, ChipState::Upgraded});
    }
    return cases;
}

std::vector<FaultCase> LastingFaults() {
    std::vector<FaultCase> cases;
    // The id pair lands with its odd word (the third write): from then on
    // the chip holds the new id under the old checksum until the checksum
    // pair lands too.
    const auto afterWrite = [](std::size_t k) {
        return k < kWritesPerPair ? ChipState::AsRead : ChipState::Interrupted;
    };
    for (std::size_t k = 0; k < kWrites; ++k) {
        cases.push_back({"writes refused from write " + std::to_string(k),
                         [k](sim::ChipId c) {
                             sim::failRequests(c, sim::Request::EepromWrite, k, sim::Fault::Stalled,
                                               true);
                         },
                         kWriteFailed, afterWrite(k)});
    }
    // A write refused on every attempt, the chip fine again afterwards:
    // whatever landed is put back, and the chip is as read.
    for (std::size_t k = 0; k < kWrites; ++k) {
        cases.push_back({"write " + std::to_string(k) + " refused on every attempt",
                         [k](sim::ChipId c) {
                             for (int attempt = 0; attempt < d2xx::eeprom::kAttempts; ++attempt) {
                                 sim::failRequests(c, sim::Request::EepromWrite, k,
                                                   sim::Fault::Stalled);
                             }
                         },
                         kWriteFailed, ChipState::AsRead});
    }
    for (std::size_t k = 0; k < kWrites; ++k) {
        cases.push_back({"unplugged at write " + std::to_string(k),
                         [k](sim::ChipId c) {
                             sim::failRequests(c, sim::Request::EepromWrite, k, sim::Fault::Unplug);
                         },
                         kUnplugged, afterWrite(k)});
    }
    // Unplugged while the id pair is checked, the chip is as read; while it
    // is confirmed, or the checksum pair checked, it holds the new id under
    // the old checksum; while the checksum pair is confirmed, the upgrade.
    for (std::size_t k = 0; k < kPairReads; ++k) {
        const ChipState left = kWords + k < kIdConfirm         ? ChipState::AsRead
                               : kWords + k < kChecksumConfirm ? ChipState::Interrupted
                                                               : ChipState::Upgraded;
        cases.push_back({"unplugged at read " + std::to_string(k) + " around the pairs",
                         [k](sim::ChipId c) {
                             sim::failRequests(c, sim::Request::EepromRead, kWords + k,
                                               sim::Fault::Unplug);
                         },
                         kUnplugged, left});
    }
    for (std::size_t k = 0; k < kWords; ++k) {
        cases.push_back({"unplugged at read-back " + std::to_string(k),
                         [k](sim::ChipId c) {
                             sim::failRequests(c, sim::Request::EepromRead, kReadBack + k,
                                               sim::Fault::Unplug);
                         },
                         kUnplugged, ChipState::Upgraded});
    }
    // No read answers after the first: nothing is written over words that
    // could not be checked.
    cases.push_back({"reads refused from the id pair's check",
                     [](sim::ChipId c) {
                         sim::failRequests(c, sim::Request::EepromRead, kIdCheck,
                                           sim::Fault::Stalled, true);
                     },
                     kWriteFailed, ChipState::AsRead});
    // The id pair written, but no read answers from then on: it is never
    // confirmed, so the checksum pair is never written; it is put back
    // (unconfirmed too) and the chip is as read.
    cases.push_back({"reads refused from the first confirming read",
                     [](sim::ChipId c) {
                         sim::failRequests(c, sim::Request::EepromRead, kIdConfirm,
                                           sim::Fault::Stalled, true);
                     },
                     kWriteFailed, ChipState::AsRead});
    // Both pairs confirmed, but the read-back never answers: the rest of
    // the image cannot be checked, so it is no "Upgraded".
    cases.push_back({"read-back refused throughout",
                     [](sim::ChipId c) {
                         sim::failRequests(c, sim::Request::EepromRead, kReadBack,
                                           sim::Fault::Stalled, true);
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
// recognises, that comes up without its serial number. Word 2 goes out
// twice, so the chip latched it all the same.
std::vector<FaultCase> TwoFaultsInARow() {
    const auto lostIdWrite = [](sim::ChipId c) {
        sim::failRequests(c, sim::Request::EepromWrite, 0, sim::Fault::Lost);
    };
    return {
        // The id pair landed from its second even write.
        {"lost id write, then unplugged at the next read",
         [=](sim::ChipId c) {
             lostIdWrite(c);
             sim::failRequests(c, sim::Request::EepromRead, kIdConfirm, sim::Fault::Unplug);
         },
         kUnplugged, ChipState::Interrupted},
        {"lost id write, then unplugged at the checksum pair's first write",
         [=](sim::ChipId c) {
             lostIdWrite(c);
             sim::failRequests(c, sim::Request::EepromWrite, kWritesPerPair, sim::Fault::Unplug);
         },
         kUnplugged, ChipState::Interrupted},
        // Word 63 lost in turn: confirmed on the pair's next attempt.
        {"lost id write, then word 63's write lost",
         [=](sim::ChipId c) {
             lostIdWrite(c);
             sim::failRequests(c, sim::Request::EepromWrite, kWrites - 1, sim::Fault::Lost);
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

TEST_F(UpgradeFaults, AnUpgradeCutShortReadsAsTheImageItsChecksumVouchesForAndIsFinished) {
    // The new id, or an id pair torn on its way there, under the old
    // checksum, as a cut-short upgrade leaves it; the chip enumerates
    // without its serial number, as a chip whose checksum is wrong does.
    struct Case {
        const char* name;
        std::uint16_t word2;
        std::uint16_t word3;
        std::size_t writes;
    };
    const Case cases[] = {
        // Only the checksum pair was missing.
        {"the new id", 0x6001, 0x0600, kWritesPerPair},
        {"a torn id", 0x6015, 0x0600, kWrites},
        {"the new id, its partner torn", 0x6001, 0x0601, kWrites},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        auto cutShort = ControllerImage();
        cutShort[4] = static_cast<std::uint8_t>(c.word2 & 0xFF);
        cutShort[5] = static_cast<std::uint8_t>(c.word2 >> 8);
        cutShort[6] = static_cast<std::uint8_t>(c.word3 & 0xFF);
        cutShort[7] = static_cast<std::uint8_t>(c.word3 >> 8);
        const auto chip = sim::attach(cutShort);

        workflow::UpgradeController();
        EXPECT_EQ(TakeSeen(), kUpgraded);
        EXPECT_EQ(sim::image(chip), ControllerImage(0x6001));
        EXPECT_EQ(sim::requestCount(chip, sim::Request::EepromWrite), c.writes);
    }
}

// What a listing tells of such a chip: an upgrade cut short, the old id
// and the strings its checksum vouches for.
TEST(CutShortState, ATornIdIsToldAsAnUpgradeCutShort) {
    for (const std::uint16_t word2 : std::initializer_list<std::uint16_t>{0x6001, 0xFFFF, 0x4000}) {
        SCOPED_TRACE(word2);
        auto torn = ControllerImage();
        torn[4] = static_cast<std::uint8_t>(word2 & 0xFF);
        torn[5] = static_cast<std::uint8_t>(word2 >> 8);
        const workflow::ControllerFacts facts = workflow::Classify(torn);
        EXPECT_EQ(facts.state, workflow::ControllerState::Interrupted);
        EXPECT_EQ(facts.reason, "an upgrade was cut short; upgrading again finishes it");
        EXPECT_EQ(facts.productId, 0xD4C0);
        EXPECT_EQ(facts.serialNumber, "Q1000001");
    }
    auto damaged = ControllerImage();
    damaged[4] = 0x00;
    damaged[0x30] ^= 0x01;  // and a string byte: the checksum vouches for nothing
    EXPECT_EQ(workflow::Classify(damaged).state, workflow::ControllerState::BadChecksum);
}

TEST_F(UpgradeFaults, AnyOtherBadChecksumStaysAFailedRead) {
    const auto original = ControllerImage();
    struct Case {
        const char* name;
        std::size_t byte;
        std::uint8_t value;
    };
    // Near misses of a cut-short upgrade: another changed word beside the
    // id, the checksum pair's words changed.
    const Case cases[] = {
        {"id and power", 9, 0x30}, {"word 62", 124, 0x01}, {"checksum", 126, 0x55}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        auto image = testsupport::InterruptedImage(original);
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
