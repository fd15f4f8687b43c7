// The cases an independent review of the write path found, each on the
// chip model it needs: the state the faulted upgrade leaves, and what the
// next upgrade does with it, plugged in again, with the copy kept off the
// chip while it was written and without it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "chip_eeprom.h"
#include "chip_images.h"
#include "chip_models.h"
#include "chip_state.h"
#include "chip_word_port.h"
#include "ee_program.h"
#include "record_buffers.h"
#include "write_copies.h"

namespace {

namespace eeprom = d2xx::eeprom;
using d2xx::sim::ChipEeprom;
using d2xx::sim::ChipModel;
using d2xx::sim::Fault;
using d2xx::sim::TearPattern;
using testsupport::ChipState;

// A fault aimed at the `occurrence`-th request (from 1) of one kind to one
// word.
struct Aim {
    bool write = true;
    std::uint16_t address = 0;
    int occurrence = 1;
    Fault fault = Fault::Lost;
};

// A chip whose faults strike the requests aimed at, in order.
class AimedPort final : public testsupport::ChipWordPort {
public:
    AimedPort(ChipEeprom& chip, std::vector<Aim> aims)
        : ChipWordPort(chip), aims_(std::move(aims)) {}

private:
    std::optional<Fault> pickFault(std::uint16_t address, bool write) override {
        if (struck_ == aims_.size()) return std::nullopt;
        int& seen = seen_[write ? 1 : 0][address];
        ++seen;
        const Aim& aim = aims_[struck_];
        if (aim.write != write || aim.address != address || aim.occurrence != seen) {
            return std::nullopt;
        }
        ++struck_;
        return aim.fault;
    }

    std::vector<Aim> aims_;
    std::size_t struck_ = 0;
    int seen_[2][128] = {};
};

// readRecord then programRecord, 0x6001 over a read of 0xD4C0.
FT_STATUS Upgrade(eeprom::WordPort& port, eeprom::WriteCopies& copies) {
    d2xx::testing::RecordBuffers record;
    std::optional<eeprom::GoodRead> lastRead;
    FT_STATUS status = eeprom::readRecord(port, record.data, lastRead, copies.kept());
    if (status == FT_OK && record.data.ProductId == 0xD4C0) {
        record.data.ProductId = 0x6001;
        status = eeprom::programRecord(port, record.data, lastRead, &copies);
    }
    return status;
}

struct ReviewCase {
    const char* name;
    ChipModel model;
    std::vector<Aim> aims;
    TearPattern tear;
    FT_STATUS status;                                              // of the faulted upgrade
    ChipState state;                                               // what it leaves
    std::uint16_t words[3];                                        // words 2, 3 and 62 then
    enum class Checksum { Old, New, Erased, OldAndNew } checksum;  // word 63 then
};

using Sum = ReviewCase::Checksum;

constexpr auto kLost = Fault::Lost;
constexpr auto kTorn = Fault::Torn;
constexpr auto kUnplugAfter = Fault::UnplugAfter;

const ReviewCase kCases[] = {
    {"latch register: both writes of word 62 lost, then an unplug",
     ChipModel::LatchRegister,
     {{true, 62, 1, kLost}, {true, 62, 2, kLost}, {true, 63, 1, kUnplugAfter}},
     TearPattern::Erased,
     FT_DEVICE_NOT_FOUND,
     ChipState::StaleWord62,
     {0x6001, 0x0600, 0x6001},
     Sum::New},
    {"latch register cleared after each commit: the same",
     ChipModel::LatchRegisterCleared,
     {{true, 62, 1, kLost}, {true, 62, 2, kLost}, {true, 63, 1, kUnplugAfter}},
     TearPattern::Erased,
     FT_DEVICE_NOT_FOUND,
     ChipState::NeedsCopy,
     {0x6001, 0x0600, 0xffff},
     Sum::New},
    {"a lone odd word erases its even: the same",
     ChipModel::PairErasesEven,
     {{true, 62, 1, kLost}, {true, 62, 2, kLost}, {true, 63, 1, kUnplugAfter}},
     TearPattern::Erased,
     FT_DEVICE_NOT_FOUND,
     ChipState::NeedsCopy,
     {0x6001, 0x0600, 0xffff},
     Sum::New},
    {"reads a shadow copy: the id pair's commit lost in the cells, confirmed from the copy",
     ChipModel::ReadsShadowCopy,
     {{true, 3, 1, kLost}},
     TearPattern::Erased,
     FT_OK,
     ChipState::OldIdNewChecksum,
     {0xd4c0, 0x0600, 0x0000},
     Sum::New},
    {"pair latch: power cut while the checksum pair commits",
     ChipModel::PairLatch,
     {{true, 63, 1, kTorn}},
     TearPattern::Erased,
     FT_DEVICE_NOT_FOUND,
     ChipState::NeedsCopy,
     {0x6001, 0x0600, 0xffff},
     Sum::Erased},
    {"each word: a tear in word 62",
     ChipModel::EachWord,
     {{true, 62, 1, kTorn}},
     TearPattern::Erased,
     FT_DEVICE_NOT_FOUND,
     ChipState::NeedsCopy,
     {0x6001, 0x0600, 0xffff},
     Sum::Old},
    {"each word: a tear of the checksum word itself",
     ChipModel::EachWord,
     {{true, 63, 1, kTorn}},
     TearPattern::AndOldNew,
     FT_DEVICE_NOT_FOUND,
     ChipState::NeedsCopy,
     {0x6001, 0x0600, 0x0000},
     Sum::OldAndNew},
    {"even word at once, odd held: a tear at the write of word 62 tears the held word 3 too",
     ChipModel::EvenAtOnce,
     {{true, 62, 1, kTorn}},
     TearPattern::Erased,
     FT_DEVICE_NOT_FOUND,
     ChipState::NeedsCopy,
     {0x6001, 0xffff, 0xffff},
     Sum::Old},
};

class ReviewCases : public ::testing::TestWithParam<ReviewCase> {};

TEST_P(ReviewCases, LeaveAStateTheNextUpgradeFinishesAndOnlyTheCopyMayVouch) {
    const ReviewCase& c = GetParam();
    const eeprom::Image original = testsupport::ControllerImage();
    const eeprom::Image upgraded = testsupport::ControllerImage(0x6001);

    for (const bool copyKept : {true, false}) {
        SCOPED_TRACE(copyKept ? "the copy kept" : "the copy removed");
        ChipEeprom chip(original, c.model);
        chip.setTearPattern(c.tear);
        eeprom::WriteCopiesInMemory copies;
        AimedPort faulty(chip, c.aims);
        EXPECT_EQ(Upgrade(faulty, copies), c.status);
        EXPECT_EQ(testsupport::Classify(original, chip.image()), c.state);
        const std::size_t at[3] = {2, 3, 62};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(eeprom::word(chip.image(), at[i]), c.words[i]) << "word " << at[i];
        }
        const std::uint16_t oldSum = eeprom::word(original, 63);
        const std::uint16_t newSum = eeprom::word(upgraded, 63);
        const std::uint16_t sums[] = {oldSum, newSum, 0xFFFF,
                                      static_cast<std::uint16_t>(oldSum & newSum)};
        EXPECT_EQ(eeprom::word(chip.image(), 63), sums[static_cast<int>(c.checksum)]);
        if (!copyKept) copies.clear();

        chip.powerUp();  // plugged in again
        const std::size_t writesBefore = chip.requests(d2xx::sim::Request::EepromWrite);
        const eeprom::Image left = chip.image();
        testsupport::ChipWordPort port(chip);
        const FT_STATUS next = Upgrade(port, copies);
        if (copyKept || c.state != ChipState::NeedsCopy) {
            EXPECT_EQ(next, FT_OK);
            EXPECT_EQ(chip.image(), upgraded);
            EXPECT_TRUE(copies.kept().empty()) << "forgotten once the chip stands on its own";
        } else {
            // Nothing vouches for what the chip should hold: refused,
            // nothing written.
            EXPECT_EQ(next, FT_EEPROM_READ_FAILED);
            EXPECT_EQ(chip.requests(d2xx::sim::Request::EepromWrite), writesBefore);
            EXPECT_EQ(chip.image(), left);
        }
    }
}

void PrintTo(const ReviewCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Found, ReviewCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return testsupport::Identifier(info.param.name); });

// Chips that cannot be upgraded word by word: the read that confirms a
// write always follows a fresh commit (busy), or never shows it (a copy
// taken at power-up). A run gives up with the write's failure and leaves
// the chip as read, whatever it was sent; it never claims success. (A busy
// chip that reads the old word lands each pair on its second attempt.)
TEST(ChipsThatCannotConfirm, GiveUpCleanlyAndLeaveTheChipAsRead) {
    const eeprom::Image original = testsupport::ControllerImage();
    for (const ChipModel model : {ChipModel::BusyStalls, ChipModel::ReadsPowerUpCopy}) {
        SCOPED_TRACE(d2xx::sim::name(model));
        ChipEeprom chip(original, model);
        eeprom::WriteCopiesInMemory copies;
        for (int run = 0; run < 2; ++run) {
            testsupport::ChipWordPort port(chip);
            EXPECT_EQ(Upgrade(port, copies), FT_EEPROM_WRITE_FAILED);
            chip.powerUp();  // what the cells hold shows only now
            EXPECT_EQ(testsupport::Classify(original, chip.image()), ChipState::AsRead);
        }
    }
}

}  // namespace
