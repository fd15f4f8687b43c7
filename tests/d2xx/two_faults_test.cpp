// Any two faults while an upgrade reads and programs a chip, under every
// chip model, at every pair of request positions (fault_table.h): over the
// shared rules alone (a WordPort over the chip model) and over the
// simulated bus's entry points. Then the cases an independent review
// found, by model, and torn writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "chip_eeprom.h"
#include "chip_images.h"
#include "chip_state.h"
#include "chip_word_port.h"
#include "d2xx.h"
#include "driver_core.h"
#include "driver_faults.h"
#include "driver_upgrade.h"
#include "ee_program.h"
#include "fault_table.h"
#include "record_buffers.h"
#include "sim_bus.h"
#include "write_copies.h"

namespace {

namespace sim = d2xx::sim;
namespace eeprom = d2xx::eeprom;
using d2xx::testing::RecordBuffers;
using sim::ChipEeprom;
using sim::ChipModel;
using sim::Fault;
using testsupport::ChipState;
using testsupport::ChipWordPort;
using testsupport::Classify;
using testsupport::ControllerImage;
using testsupport::faults::ChipSetting;
using testsupport::faults::FaultAt;
using testsupport::faults::FaultKind;
using testsupport::faults::Rig;
using testsupport::faults::Where;

// readRecord then programRecord, as every backend's FT_EE_Read and
// FT_EE_Program do, on a port whose requests the chip model serves
// (statuses as UpgradeThrough's), with copies kept in `copies` when given.
FT_STATUS UpgradeOverRules(eeprom::WordPort& port, eeprom::WriteCopies* copies = nullptr) {
    RecordBuffers record;
    std::optional<eeprom::GoodRead> lastRead;
    const std::vector<eeprom::Image> kept =
        copies != nullptr ? copies->kept() : std::vector<eeprom::Image>{};
    FT_STATUS status = eeprom::readRecord(port, record.data, lastRead, kept);
    if (status == FT_OK && record.data.ProductId == 0xD4C0) {
        record.data.ProductId = 0x6001;
        status = eeprom::programRecord(port, record.data, lastRead, copies);
    } else if (status == FT_OK && record.data.ProductId != 0x6001) {
        status = FT_OTHER_ERROR;
    }
    return status;
}

// Whether `copies` holds the upgrade of the old controller.
bool HoldsUpgrade(eeprom::WriteCopiesInMemory& copies) {
    const auto kept = copies.kept();
    return std::find(kept.begin(), kept.end(), ControllerImage(0x6001)) != kept.end();
}

class SharedRulesRig final : public Rig {
public:
    void plug(const eeprom::Image& image, const ChipSetting& setting) override {
        chip_ = ChipEeprom(image, setting.model, setting.powerUpLatch);
        port_.gone = false;
        copies_.clear();
    }
    void arm(const FaultAt& fault) override {
        chip_.setTearPattern(fault.tear);
        chip_.failRequests(sim::Request::Any, fault.request, fault.fault);
    }
    void clearFaults() override { chip_.clearFaults(); }
    FT_STATUS upgrade() override {
        return port_.gone ? FT_DEVICE_NOT_FOUND : UpgradeOverRules(port_, &copies_);
    }
    bool copyKept() override { return HoldsUpgrade(copies_); }
    std::size_t requests() override { return chip_.requests(sim::Request::Any); }
    eeprom::Image image() override { return chip_.image(); }
    bool unplugged() override { return port_.gone; }
    void replug() override {
        port_.gone = false;
        chip_.powerUp();
    }

private:
    ChipEeprom chip_;
    ChipWordPort port_{chip_};
    eeprom::WriteCopiesInMemory copies_;
};

class SimBusRig final : public Rig {
public:
    ~SimBusRig() override { sim::reset(); }
    void plug(const eeprom::Image& image, const ChipSetting& setting) override {
        sim::reset();
        driver_.clear();
        copies_.clear();
        d2xx::core::setWriteCopies(&copies_);
        chip_ = sim::attach(image);
        sim::setChipModel(chip_, setting.model, setting.powerUpLatch);
    }
    void arm(const FaultAt& fault) override {
        if (fault.where == Where::Driver) {
            driver_.arm(fault);
            return;
        }
        sim::setTearPattern(chip_, fault.tear);
        sim::failRequests(chip_, sim::Request::Any, fault.request, fault.fault);
    }
    std::vector<FaultKind> kinds() const override {
        return testsupport::faults::KindsThroughTheDriver();
    }
    bool copyKept() override { return HoldsUpgrade(copies_); }
    void clearFaults() override {
        sim::clearFaults(chip_);
        driver_.clear();
    }
    FT_STATUS upgrade() override {
        return testsupport::UpgradeThrough(testsupport::LinkedDriver());
    }
    std::size_t requests() override { return sim::requestCount(chip_, sim::Request::Any); }
    eeprom::Image image() override { return sim::image(chip_); }
    bool unplugged() override {
        DWORD count = 0;
        return FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) == FT_OK && count == 0;
    }
    void replug() override { sim::plugInAt(chip_); }

private:
    sim::ChipId chip_ = 0;
    eeprom::WriteCopiesInMemory copies_;
    testsupport::faults::DriverFaults driver_{sim::backend(), [this] { sim::detach(chip_); }};
};

class TwoFaults : public ::testing::TestWithParam<ChipSetting> {};

// Every latch setting over the shared rules: the power-up values are the
// chip model's alone. Both models over the simulated bus, whose entry
// points (and the open that finds a controller cut short) add to the rules.
TEST_P(TwoFaults, OverTheSharedRulesEveryPairOfRequestsEndsInAStateTheNextRunFinishes) {
    SharedRulesRig rig;
    const auto run =
        testsupport::faults::RunTwoFaultTable(rig, {GetParam()}, testsupport::faults::Exhaustive());
    EXPECT_EQ(run.failures, 0u);
    EXPECT_GT(
        run.cases,
        100'000u / testsupport::faults::kExhaustiveShare);  // 100 pairs of kinds over ~140 requests
}

class SimBusTwoFaults : public TwoFaults {};

TEST_P(SimBusTwoFaults, EveryPairOfRequestsEndsInAStateTheNextRunFinishes) {
    SimBusRig rig;
    const auto run =
        testsupport::faults::RunTwoFaultTable(rig, {GetParam()}, testsupport::faults::Exhaustive());
    EXPECT_EQ(run.failures, 0u);
    EXPECT_GT(run.cases, 100'000u / testsupport::faults::kExhaustiveShare);
}

std::string SettingName(const ::testing::TestParamInfo<ChipSetting>& info) {
    return testsupport::faults::Identifier(info.param);
}

INSTANTIATE_TEST_SUITE_P(EachChip, TwoFaults,
                         ::testing::ValuesIn(testsupport::faults::AllSettings()), SettingName);
INSTANTIATE_TEST_SUITE_P(EachModel, SimBusTwoFaults,
                         ::testing::ValuesIn(testsupport::faults::EveryModel()), SettingName);

// The shared rules on a chip whose faults strike particular words: the
// first write of word `lost` is lost, then the chip is unplugged at the
// `after`-th request after it (an unplug just after that request lands,
// when `afterLanding`).
class LostWordThenUnplugPort final : public ChipWordPort {
public:
    LostWordThenUnplugPort(ChipEeprom& chip, std::uint16_t lost, std::size_t after,
                           bool afterLanding)
        : ChipWordPort(chip), lost_(lost), after_(after), afterLanding_(afterLanding) {}

private:
    std::optional<Fault> pickFault(std::uint16_t address, bool write) override {
        if (sinceLost_) {
            return ++*sinceLost_ == after_
                       ? std::optional(afterLanding_ ? Fault::UnplugAfter : Fault::Unplug)
                       : std::nullopt;
        }
        if (!write || address != lost_) return std::nullopt;
        sinceLost_ = 0;
        return Fault::Lost;
    }

    std::uint16_t lost_;
    std::size_t after_;
    bool afterLanding_;
    std::optional<std::size_t> sinceLost_;
};

// Under the latch-register model a lost even write lets its odd partner
// commit whatever the latch held: word 2 took the latch's power-up value,
// word 62 the id still in the latch. Unplugged before the pair was sent
// again, the chip held a wrong word under a checksum no read recognised,
// and every later run refused it.
TEST(FaultsByModel, LatchRegisterWord2Or62LostThenUnpluggedAtTheNextRequestsIsFinishedNextRun) {
    const auto original = ControllerImage();
    const auto upgraded = ControllerImage(0x6001);
    for (const std::uint16_t powerUp : std::initializer_list<std::uint16_t>{
             0xFFFF, 0x0000, testsupport::faults::kLeftoverLatch}) {
        for (const std::uint16_t lost : std::initializer_list<std::uint16_t>{2, 62}) {
            for (std::size_t after = 1; after <= 6; ++after) {
                for (const bool afterLanding : {false, true}) {
                    SCOPED_TRACE("power-up latch " + std::to_string(powerUp) + ", word " +
                                 std::to_string(lost) + " lost, unplugged " +
                                 (afterLanding ? "just after " : "at ") + "request " +
                                 std::to_string(after) + " after it");
                    ChipEeprom chip(original, ChipModel::LatchRegister, powerUp);
                    LostWordThenUnplugPort faulty(chip, lost, after, afterLanding);
                    const FT_STATUS status = UpgradeOverRules(faulty);
                    const ChipState state = Classify(original, chip.image());
                    EXPECT_TRUE(testsupport::IsRecognised(state))
                        << ::testing::PrintToString(state);
                    if (status == FT_OK) {
                        EXPECT_EQ(state, ChipState::Upgraded);
                    }

                    chip.powerUp();  // plugged in again
                    ChipWordPort port(chip);
                    EXPECT_EQ(UpgradeOverRules(port), FT_OK);
                    EXPECT_EQ(chip.image(), upgraded);
                }
            }
        }
    }
}

// An unplug while a cell is being written may leave it holding any value.
// A chip whose id word, or whole id pair, holds neither id while the old
// checksum still vouches for the rest is an upgrade cut short: the next
// run reads it as the old controller and finishes the upgrade, and an open
// by serial number finds it though it enumerates without one.
TEST(FaultsByModel, ATornIdWordOrPairIsFinishedByTheNextUpgrade) {
    const auto original = ControllerImage();
    const auto upgraded = ControllerImage(0x6001);
    struct Torn {
        const char* name;
        std::uint16_t word2;
        std::uint16_t word3;
    };
    const Torn cases[] = {
        {"word 2 erased", 0xFFFF, 0x0600},
        {"word 2 half programmed", 0x6041, 0x0600},
        {"word 2 zero", 0x0000, 0x0600},
        {"the pair erased", 0xFFFF, 0xFFFF},
        {"the new id, word 3 torn", 0x6001, 0x0E00},
        {"the old id, word 3 torn", 0xD4C0, 0x0601},
    };
    for (const Torn& c : cases) {
        SCOPED_TRACE(c.name);
        auto torn = original;
        torn[4] = static_cast<std::uint8_t>(c.word2 & 0xFF);
        torn[5] = static_cast<std::uint8_t>(c.word2 >> 8);
        torn[6] = static_cast<std::uint8_t>(c.word3 & 0xFF);
        torn[7] = static_cast<std::uint8_t>(c.word3 >> 8);
        ASSERT_EQ(Classify(original, torn), ChipState::TornId);

        SimBusRig rig;
        rig.plug(torn, {});
        EXPECT_EQ(rig.upgrade(), FT_OK);
        EXPECT_EQ(rig.image(), upgraded);
    }
}

}  // namespace
