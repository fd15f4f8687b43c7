// Three faults in one upgrade, past what the write order promises (two):
// how the cases end under each chip model. The shared rules read and
// program a chip model (ChipEeprom) as every backend's FT_EE_Read and
// FT_EE_Program do, with a copy of what they write kept off the chip as
// every program keeps it; three faults of the seven kinds (a torn write
// once with each pattern) strike at three of its requests; then, plugged
// in again, a clean run tries to finish the upgrade. Printed per model:
// every triple of positions around the writes (the pairs' checks, writes
// and confirming reads, and the read-back's first requests), then a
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
#include "fault_kinds.h"
#include "record_buffers.h"
#include "write_copies.h"

namespace {

namespace eeprom = d2xx::eeprom;
using d2xx::sim::ChipEeprom;
using d2xx::sim::ChipModel;
using testsupport::ChipState;
using testsupport::faults::FaultAt;
using testsupport::faults::FaultKind;

// readRecord then programRecord, 0x6001 over a read of 0xD4C0.
FT_STATUS upgrade(eeprom::WordPort& port, eeprom::WriteCopies& copies) {
    d2xx::testing::RecordBuffers buffers;
    FT_PROGRAM_DATA& record = buffers.data;
    std::optional<eeprom::GoodRead> lastRead;
    FT_STATUS status = eeprom::readRecord(port, record, lastRead, copies.kept());
    if (status == FT_OK && record.ProductId == 0xD4C0) {
        record.ProductId = 0x6001;
        status = eeprom::programRecord(port, record, lastRead, &copies);
    }
    return status;
}

struct Tally {
    std::size_t cases = 0;
    std::size_t asRead = 0;
    std::size_t upgraded = 0;
    std::size_t cutShortFinished = 0;
    std::size_t cutShortNeverFinished = 0;
    std::size_t bad = 0;
    std::size_t onlyTheCopyVouches = 0;  // of the cut short: bad without the copy
    std::vector<std::string> examples;

    void print(const char* what) const {
        std::printf("  %s: %zu cases\n", what, cases);
        std::printf(
            "    as read %zu, upgraded %zu, cut short and finished %zu, cut short and never "
            "finished %zu, bad %zu\n",
            asRead, upgraded, cutShortFinished, cutShortNeverFinished, bad);
        std::printf("    of the cut short, %zu only the copy kept off the chip vouches for\n",
                    onlyTheCopyVouches);
        for (const std::string& example : examples) std::printf("    e.g. %s\n", example.c_str());
    }
};

void runCase(const testsupport::faults::ChipSetting& setting, const std::array<FaultAt, 3>& faults,
             Tally& tally) {
    static const eeprom::Image original = testsupport::ControllerImage();
    static const eeprom::Image upgraded = testsupport::ControllerImage(0x6001);
    ChipEeprom chip(original, setting.model, setting.powerUpLatch);
    eeprom::WriteCopiesInMemory copies;
    for (const FaultAt& f : faults) {
        chip.setTearPattern(f.tear);
        chip.failRequests(d2xx::sim::Request::Any, f.request, f.fault);
    }
    testsupport::ChipWordPort port(chip);
    (void)upgrade(port, copies);
    const ChipState state = testsupport::Classify(original, chip.image());
    const auto kept = copies.kept();
    const bool copyKept = std::find(kept.begin(), kept.end(), upgraded) != kept.end();
    ++tally.cases;
    if (state == ChipState::AsRead) ++tally.asRead;
    if (state == ChipState::Upgraded) ++tally.upgraded;
    if (!testsupport::IsRecognised(state, copyKept)) {
        ++tally.bad;
        if (tally.examples.size() < 3) {
            std::string text = testsupport::faults::Describe({faults.begin(), faults.end()});
            for (const std::size_t word : {2, 3, 62, 63}) {
                char hex[8];
                std::snprintf(hex, sizeof hex, " %04x", eeprom::word(chip.image(), word));
                text += hex;
            }
            tally.examples.push_back(text);
        }
        return;
    }
    if (!testsupport::IsCutShort(state)) return;
    if (state == ChipState::NeedsCopy) ++tally.onlyTheCopyVouches;
    chip.clearFaults();
    chip.powerUp();  // plugged in again
    testsupport::ChipWordPort next(chip);
    if (upgrade(next, copies) == FT_OK && chip.image() == upgraded) {
        ++tally.cutShortFinished;
    } else {
        ++tally.cutShortNeverFinished;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t samples = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    eeprom::setRetryPause(std::chrono::microseconds(0));

    // A clean upgrade's requests.
    ChipEeprom clean(testsupport::ControllerImage());
    eeprom::WriteCopiesInMemory none;
    testsupport::ChipWordPort cleanPort(clean);
    if (upgrade(cleanPort, none) != FT_OK) {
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
    const std::vector<FaultKind> kinds = testsupport::faults::AllKinds();
    for (const auto& setting : testsupport::faults::AllSettings()) {
        std::printf("Three faults, %s%s:\n", testsupport::faults::Describe(setting).c_str(),
                    d2xx::sim::confirmsWrites(setting.model)
                        ? ""
                        : " (confirms no pair as it is first written)");
        Tally around;
        for (const FaultKind& a : kinds) {
            for (const FaultKind& b : kinds) {
                for (const FaultKind& c : kinds) {
                    for (std::size_t i = kFrom; i < kTo; ++i) {
                        for (std::size_t j = i + 1; j < kTo; ++j) {
                            for (std::size_t k = j + 1; k < kTo; ++k) {
                                runCase(
                                    setting,
                                    {testsupport::faults::At(a, i), testsupport::faults::At(b, j),
                                     testsupport::faults::At(c, k)},
                                    around);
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
        std::uniform_int_distribution<std::size_t> kind(0, kinds.size() - 1);
        for (std::size_t n = 0; n < samples; ++n) {
            std::array<std::size_t, 3> at = {position(draw), position(draw), position(draw)};
            std::sort(at.begin(), at.end());
            if (at[0] == at[1] || at[1] == at[2]) continue;
            runCase(setting,
                    {testsupport::faults::At(kinds[kind(draw)], at[0]),
                     testsupport::faults::At(kinds[kind(draw)], at[1]),
                     testsupport::faults::At(kinds[kind(draw)], at[2])},
                    anywhere);
        }
        anywhere.print("a sample of triples over the whole run (seed 1)");
        std::printf("\n");
    }
    return 0;
}
