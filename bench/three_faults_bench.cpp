// Three faults in one upgrade, past what the write order promises (two):
// how the cases end under each latch model. The shared rules read and
// program a chip model (ChipEeprom) as every backend's FT_EE_Read and
// FT_EE_Program do; three faults of the six kinds strike at three of its
// requests; then a clean run tries to finish the upgrade. Printed per
// model: every triple of positions around the writes (the pairs' checks,
// writes and confirming reads, and the read-back's first requests), then a
// fixed-seed sample of triples over the whole run. First, the requests a
// clean upgrade sends.
//   three_faults_bench [SAMPLES]   (default 200000 per model)
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "chip_eeprom.h"
#include "chip_images.h"
#include "chip_state.h"
#include "chip_word_port.h"
#include "ee_program.h"
#include "record_buffers.h"

namespace {

namespace eeprom = d2xx::eeprom;
using d2xx::sim::ChipEeprom;
using d2xx::sim::Fault;
using d2xx::sim::ChipModel;
using testsupport::ChipState;

constexpr Fault kKinds[] = {Fault::Refused, Fault::DoneButRefused, Fault::Lost,
                            Fault::Unplug,  Fault::UnplugAfter,    Fault::Garbled};

struct Setting {
    const char* name;
    ChipModel model;
    std::uint16_t powerUp;
};

struct FaultAt {
    Fault fault;
    std::size_t request;
};

// readRecord then programRecord, 0x6001 over a read of 0xD4C0.
FT_STATUS upgrade(eeprom::WordPort& port) {
    d2xx::testing::RecordBuffers buffers;
    FT_PROGRAM_DATA& record = buffers.data;
    std::optional<eeprom::GoodRead> lastRead;
    FT_STATUS status = eeprom::readRecord(port, record, lastRead);
    if (status == FT_OK && record.ProductId == 0xD4C0) {
        record.ProductId = 0x6001;
        status = eeprom::programRecord(port, record, lastRead);
    }
    return status;
}

struct Tally {
    std::size_t cases = 0;
    std::array<std::size_t, 5> endings{};  // by ChipState
    std::size_t finishedNext = 0;          // of the cases not upgraded
    std::vector<std::string> unrecognised;

    void print(const char* what) const {
        const std::size_t notUpgraded =
            cases - endings[static_cast<std::size_t>(ChipState::Upgraded)];
        std::printf("  %s: %zu cases\n", what, cases);
        std::printf(
            "    upgraded %zu, as read %zu, cut short %zu (interrupted %zu, torn id %zu), "
            "recognised by no read %zu\n",
            endings[static_cast<std::size_t>(ChipState::Upgraded)],
            endings[static_cast<std::size_t>(ChipState::AsRead)],
            endings[static_cast<std::size_t>(ChipState::Interrupted)] +
                endings[static_cast<std::size_t>(ChipState::TornId)],
            endings[static_cast<std::size_t>(ChipState::Interrupted)],
            endings[static_cast<std::size_t>(ChipState::TornId)],
            endings[static_cast<std::size_t>(ChipState::Other)]);
        std::printf("    the next clean run finishes %zu of the %zu not upgraded\n", finishedNext,
                    notUpgraded);
        for (const std::string& example : unrecognised) {
            std::printf("    e.g. %s\n", example.c_str());
        }
    }
};

std::string describe(const std::array<FaultAt, 3>& faults) {
    std::string out;
    for (const FaultAt& f : faults) {
        if (!out.empty()) out += ", ";
        out += std::string(d2xx::sim::name(f.fault)) + " at " + std::to_string(f.request);
    }
    return out;
}

void runCase(const Setting& setting, const std::array<FaultAt, 3>& faults, Tally& tally) {
    static const eeprom::Image original = testsupport::ControllerImage();
    static const eeprom::Image upgraded = testsupport::ControllerImage(0x6001);
    ChipEeprom chip(original, setting.model, setting.powerUp);
    for (const FaultAt& f : faults) chip.failRequests(d2xx::sim::Request::Any, f.request, f.fault);
    testsupport::ChipWordPort port(chip);
    (void)upgrade(port);
    const ChipState state = testsupport::Classify(original, chip.image());
    ++tally.cases;
    ++tally.endings[static_cast<std::size_t>(state)];
    if (state == ChipState::Other && tally.unrecognised.size() < 3) {
        tally.unrecognised.push_back(describe(faults));
    }
    if (state == ChipState::Upgraded) return;
    chip.clearFaults();
    if (port.gone) chip.powerUp();  // plugged in again
    testsupport::ChipWordPort next(chip);
    if (upgrade(next) == FT_OK && chip.image() == upgraded) ++tally.finishedNext;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t samples = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    eeprom::setRetryPause(std::chrono::microseconds(0));

    // A clean upgrade's requests.
    ChipEeprom clean(testsupport::ControllerImage());
    testsupport::ChipWordPort cleanPort(clean);
    if (upgrade(cleanPort) != FT_OK) {
        std::fprintf(stderr, "a clean upgrade failed\n");
        return 1;
    }
    const std::size_t length = clean.requests(d2xx::sim::Request::Any);
    std::printf("A clean upgrade: %zu EEPROM requests (%zu reads, %zu writes)\n\n", length,
                clean.requests(d2xx::sim::Request::EepromRead),
                clean.requests(d2xx::sim::Request::EepromWrite));

    // Around the writes: from the id pair's check to the read-back's
    // fourth request.
    constexpr std::size_t kFrom = 64;
    constexpr std::size_t kTo = 64 + 14 + 4;
    const Setting settings[] = {
        {"pair latch", ChipModel::PairLatch, 0xFFFF},
        {"latch register, 0xFFFF at power-up", ChipModel::LatchRegister, 0xFFFF},
        {"latch register, 0x0000 at power-up", ChipModel::LatchRegister, 0x0000},
        {"latch register, 0x0403 left in it", ChipModel::LatchRegister, 0x0403},
    };
    for (const Setting& setting : settings) {
        std::printf("Three faults, %s:\n", setting.name);
        Tally around;
        for (const Fault a : kKinds) {
            for (const Fault b : kKinds) {
                for (const Fault c : kKinds) {
                    for (std::size_t i = kFrom; i < kTo; ++i) {
                        for (std::size_t j = i + 1; j < kTo; ++j) {
                            for (std::size_t k = j + 1; k < kTo; ++k) {
                                runCase(setting, {{{a, i}, {b, j}, {c, k}}}, around);
                            }
                        }
                    }
                }
            }
        }
        around.print(
            ("every triple of requests " + std::to_string(kFrom) + "-" + std::to_string(kTo - 1))
                .c_str());

        Tally anywhere;
        std::mt19937 draw(1);
        std::uniform_int_distribution<std::size_t> position(0, length + 16);
        std::uniform_int_distribution<std::size_t> kind(0, std::size(kKinds) - 1);
        for (std::size_t n = 0; n < samples; ++n) {
            std::array<std::size_t, 3> at = {position(draw), position(draw), position(draw)};
            std::sort(at.begin(), at.end());
            if (at[0] == at[1] || at[1] == at[2]) continue;
            runCase(setting,
                    {{{kKinds[kind(draw)], at[0]},
                      {kKinds[kind(draw)], at[1]},
                      {kKinds[kind(draw)], at[2]}}},
                    anywhere);
        }
        anywhere.print("a sample of triples over the whole run (seed 1)");
        std::printf("\n");
    }
    return 0;
}
