// Any two faults while an upgrade programs the simulated chip, which
// commits word pairs as a genuine FT232R does: every pair of fault kinds
// (a refused request, a write acknowledged but not kept, an unplug) at
// every pair of request positions of the program call. On this word port a
// short answer is a refused read. Afterwards the chip is as read, exactly
// upgraded, or in the interrupted state, and the next upgrade finishes it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "chip_state.h"
#include "controller_image.h"
#include "d2xx.h"
#include "ee_program.h"
#include "record_buffers.h"
#include "sim_bus.h"

namespace {

namespace sim = d2xx::sim;
namespace eeprom = d2xx::eeprom;
using d2xx::testing::RecordBuffers;
using testsupport::ChipState;
using testsupport::Classify;

// The program call of a clean upgrade sends 72 requests: the id pair and
// its two confirming reads, the checksum pair and its two, and the 64-word
// read-back. Faults may add retries and an undo; past the last request a
// fault never happens, which covers the single faults too.
constexpr std::size_t kPositions = 90;

const char* Name(sim::Fault fault) {
    switch (fault) {
        case sim::Fault::Refused:
            return "refused";
        case sim::Fault::Lost:
            return "lost";
        case sim::Fault::Unplug:
            return "unplug";
    }
    return "?";
}

FT_HANDLE OpenController() {
    FT_HANDLE handle = nullptr;
    std::string serial = "Q1000001";
    EXPECT_EQ(FT_OpenEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    return handle;
}

// The user presses Upgrade again with the chip plugged in afresh: it must
// end exactly upgraded.
void FinishUpgrade(const eeprom::Image& left, const eeprom::Image& upgraded) {
    sim::reset();
    const sim::ChipId chip = sim::attach(left);
    const FT_HANDLE handle = OpenController();
    RecordBuffers record;
    ASSERT_EQ(FT_EE_Read(handle, &record.data), FT_OK);
    if (record.data.ProductId == 0xD4C0) {
        record.data.ProductId = 0x6001;
        ASSERT_EQ(FT_EE_Program(handle, &record.data), FT_OK);
    }
    EXPECT_EQ(sim::image(chip), upgraded);
}

class TwoFaults : public ::testing::Test {
protected:
    void SetUp() override { eeprom::setRetryPause(std::chrono::microseconds(0)); }
    void TearDown() override {
        eeprom::setRetryPause(eeprom::kRetryPause);
        sim::reset();
    }
};

TEST_F(TwoFaults, AtAnyTwoRequestsLeaveAStateTheNextUpgradeFinishes) {
    const eeprom::Image original = sim::makeControllerImage();
    const eeprom::Image upgraded = sim::makeControllerImage({.productId = 0x6001});
    const sim::Fault kinds[] = {sim::Fault::Refused, sim::Fault::Lost, sim::Fault::Unplug};
    std::size_t cases = 0;
    for (const sim::Fault first : kinds) {
        for (const sim::Fault second : kinds) {
            for (std::size_t i = 0; i < kPositions; ++i) {
                for (std::size_t j = i + 1; j < kPositions; ++j) {
                    ++cases;
                    sim::reset();
                    const sim::ChipId chip = sim::attach(original);
                    const FT_HANDLE handle = OpenController();
                    RecordBuffers record;
                    ASSERT_EQ(FT_EE_Read(handle, &record.data), FT_OK);
                    sim::failRequests(chip, sim::Request::Any, i, first);
                    sim::failRequests(chip, sim::Request::Any, j, second);
                    record.data.ProductId = 0x6001;
                    const FT_STATUS status = FT_EE_Program(handle, &record.data);

                    const eeprom::Image left = sim::image(chip);
                    const ChipState state = Classify(original, left);
                    const std::string where = std::string(Name(first)) + " at request " +
                                              std::to_string(i) + ", " + Name(second) +
                                              " at request " + std::to_string(j);
                    ASSERT_NE(state, ChipState::Other) << where;
                    if (status == FT_OK) {
                        ASSERT_EQ(state, ChipState::Upgraded) << where;
                    }
                    // Without an unplug, two faults are within the retries.
                    if (first != sim::Fault::Unplug && second != sim::Fault::Unplug) {
                        ASSERT_EQ(status, FT_OK) << where;
                    }
                    FinishUpgrade(left, upgraded);
                    if (HasFatalFailure() || HasNonfatalFailure()) {
                        FAIL() << "the next upgrade after " << where;
                    }
                }
            }
        }
    }
    EXPECT_EQ(cases, 9 * kPositions * (kPositions - 1) / 2);
}

}  // namespace
