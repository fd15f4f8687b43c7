// The chip settings and fault kinds the fault tables and the three-fault
// bench run through, and how a case is named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "chip_eeprom.h"
#include "chip_models.h"

namespace testsupport::faults {

using d2xx::sim::ChipModel;
using d2xx::sim::Fault;
using d2xx::sim::TearPattern;

struct ChipSetting {
    ChipModel model = ChipModel::PairLatch;
    std::uint16_t powerUpLatch = d2xx::sim::ChipEeprom::kErasedWord;
};

inline bool HasLatchRegister(ChipModel model) {
    return model == ChipModel::LatchRegister || model == ChipModel::LatchRegisterCleared;
}

inline std::string Describe(const ChipSetting& setting) {
    std::ostringstream out;
    out << d2xx::sim::name(setting.model);
    if (HasLatchRegister(setting.model)) {
        out << " (0x" << std::hex << setting.powerUpLatch << " at power-up)";
    }
    return out.str();
}

inline void PrintTo(const ChipSetting& setting, std::ostream* os) { *os << Describe(setting); }

// A test name for a setting.
inline std::string Identifier(const ChipSetting& setting) {
    std::ostringstream out;
    out << testsupport::Identifier(setting.model);
    if (HasLatchRegister(setting.model)) out << "PowerUp" << std::hex << setting.powerUpLatch;
    return out.str();
}

// A leftover in the latch: an earlier write of the first pair's even word,
// the vendor id.
constexpr std::uint16_t kLeftoverLatch = 0x0403;

// Every chip model; the latch register's also with a zero and a leftover
// power-up value.
inline std::vector<ChipSetting> AllSettings() {
    std::vector<ChipSetting> settings;
    for (const ChipModel model : d2xx::sim::kChipModels) {
        settings.push_back({model});
        if (model == ChipModel::LatchRegister) {
            settings.push_back({model, 0x0000});
            settings.push_back({model, kLeftoverLatch});
        }
    }
    return settings;
}

// Every chip model, each as it powers up by default: for slower backends.
inline std::vector<ChipSetting> EveryModel() {
    std::vector<ChipSetting> settings;
    for (const ChipModel model : d2xx::sim::kChipModels) settings.push_back({model});
    return settings;
}

// The pair latch and the latch register, erased at power-up: for the
// slowest backends.
inline std::vector<ChipSetting> BothModels() {
    return {{ChipModel::PairLatch}, {ChipModel::LatchRegister, 0xFFFF}};
}

// Where a fault strikes: at the chip (or on its wire), as the chip model
// and the emulators make it, so that the backend meets it as it would a
// real one; or in the driver, where the fault backend wrapping the bench's
// backend takes the request instead (stalled on its way, or met by the
// bench's unplug), whatever the backend beneath would have done.
enum class Where { Chip, Driver };

// A fault kind as the table runs it: a torn write once with each pattern.
struct FaultKind {
    Fault fault = Fault::Stalled;
    TearPattern tear = TearPattern::Erased;
    Where where = Where::Chip;
};

// Every kind a chip can meet.
inline std::vector<FaultKind> AllKinds() {
    std::vector<FaultKind> kinds = {{Fault::Stalled}, {Fault::DoneButStalled}, {Fault::Lost},
                                    {Fault::Unplug},  {Fault::UnplugAfter},    {Fault::Garbled}};
    for (const TearPattern tear : d2xx::sim::kTearPatterns) kinds.push_back({Fault::Torn, tear});
    return kinds;
}

// Those, and the two the fault backend makes in the driver: for a bench
// that reaches its chip through a backend of the driver core.
inline std::vector<FaultKind> KindsThroughTheDriver() {
    std::vector<FaultKind> kinds = AllKinds();
    kinds.push_back({Fault::Stalled, TearPattern::Erased, Where::Driver});
    kinds.push_back({Fault::Unplug, TearPattern::Erased, Where::Driver});
    return kinds;
}

// The faults after which the chip is gone until it is plugged in again.
inline bool Unplugs(Fault fault) {
    return fault == Fault::Unplug || fault == Fault::UnplugAfter || fault == Fault::Torn;
}

struct FaultAt {
    Fault fault = Fault::Stalled;
    // From 0, counted from when it is armed: every request the chip
    // receives, or in the driver its EEPROM word requests.
    std::size_t request = 0;
    TearPattern tear = TearPattern::Erased;  // for a torn write
    Where where = Where::Chip;
};

inline FaultAt At(const FaultKind& kind, std::size_t request) {
    return {kind.fault, request, kind.tear, kind.where};
}

inline std::string Describe(const FaultAt& fault) {
    std::ostringstream out;
    out << d2xx::sim::name(fault.fault);
    if (fault.fault == Fault::Torn) out << " (" << d2xx::sim::name(fault.tear) << ")";
    if (fault.where == Where::Driver) out << " in the driver";
    out << " at request " << fault.request;
    return out.str();
}

inline std::string Describe(const std::vector<FaultAt>& faults) {
    std::ostringstream out;
    for (std::size_t i = 0; i < faults.size(); ++i)
        out << (i > 0 ? ", " : "") << Describe(faults[i]);
    return faults.empty() ? "no fault" : out.str();
}

}  // namespace testsupport::faults
