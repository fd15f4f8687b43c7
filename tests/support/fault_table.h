// The two-fault table every backend's word port is run through: an old
// controller is upgraded while two faults of any kind strike at any two of
// the requests its chip receives, under each chip model (at the chip, and
// on a bench behind a backend of the driver core also in the driver, by the
// fault backend wrapping that backend: Where); then the user
// presses Upgrade again (having plugged it in again first, if it was
// unplugged or said to be upgraded), and that run meets a fault of its
// own. A copy of what the upgrade writes is kept off the chip as every
// program keeps it. What must hold:
//  - after the faulted run the chip is as read, exactly upgraded, or in a
//    state a read recognises as cut short (ChipState), from the chip alone
//    or from the copy kept while it was written;
//  - FT_OK only when it is upgraded, except on a chip that reads a shadow
//    copy of what it was sent: it confirms what its cells lost, and only a
//    replug shows it; without an unplug the retries absorb both faults and
//    the run succeeds (one exception below);
//  - the next run leaves a recognised state too, and finishes the upgrade
//    unless its own fault is an unplug (or, on the shadow-copy chip, a lost
//    write it confirms: the replug then shows it); a clean run after that
//    finishes it;
//  - on a chip that cannot confirm a write word by word (busy, or reading
//    a power-up copy), no run claims success, and each leaves the chip as
//    read or recognisably cut short.
//
// Positions are exhaustive: the first fault at every request of a clean
// run, the second at every later request of the run that the first fault
// alone gave (a fault armed past a run's last request never strikes, so
// those cases are the single faults, run too). A backend too slow for that
// runs a window of positions or a sample.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chip_eeprom.h"
#include "chip_images.h"
#include "chip_state.h"
#include "d2xx.h"
#include "fault_kinds.h"

namespace testsupport::faults {

using d2xx::sim::ChipModel;
using d2xx::sim::Fault;
using d2xx::sim::TearPattern;

// One backend as a user drives it: plug in a controller, press Upgrade.
class Rig {
public:
    virtual ~Rig() = default;
    // A fresh bench with one controller holding `image`, its chip powered
    // up with the model as set, and no copy kept.
    virtual void plug(const d2xx::eeprom::Image& image, const ChipSetting& setting) = 0;
    // Make the request-th request the chip receives from now on meet `fault`
    // (a torn write leaving its pattern).
    virtual void arm(const FaultAt& fault) = 0;
    virtual void clearFaults() = 0;
    // One press of Upgrade: open the controller, read it, and program
    // 0x6001 over a read of 0xD4C0. FT_OK when it ends upgraded or needed
    // nothing; otherwise the first failing call's status.
    virtual FT_STATUS upgrade() = 0;
    // Requests the chip has received since it was plugged in.
    virtual std::size_t requests() = 0;
    virtual d2xx::eeprom::Image image() = 0;
    // Whether a fault unplugged the chip; plug it in again (it powers up).
    virtual bool unplugged() = 0;
    virtual void replug() = 0;
    // Whether the copy kept off the chip holds the upgraded image now.
    virtual bool copyKept() = 0;
    // The kinds of fault `arm` can make.
    virtual std::vector<FaultKind> kinds() const { return AllKinds(); }
};

// Which cases to run. Both positions lie in [from, to); of those, one case
// in `sampleOneIn` (single faults included), drawn with `seed`.
struct Selection {
    std::size_t from = 0;
    std::size_t to = std::numeric_limits<std::size_t>::max();
    std::size_t sampleOneIn = 1;
    unsigned seed = 1;
};

// Every case, the table CI runs in full; in a build under the sanitizers,
// which slow each case tenfold and look for memory faults rather than for
// the states a chip is left in, one case in 24, with a fixed seed (over
// every chip model and fault kind that is still more cases than the two
// latch models' table had at one in four); in the Windows build, whose
// tests run under Wine beside each other and check that the same rules
// build and behave alike there, one in fifty.
#if defined(THERMAPORT_SANITIZED)
constexpr std::size_t kExhaustiveShare = 24;
#elif defined(_WIN32)
constexpr std::size_t kExhaustiveShare = 50;
#else
constexpr std::size_t kExhaustiveShare = 1;
#endif
inline Selection Exhaustive() {
    Selection selection;
    selection.sampleOneIn = kExhaustiveShare;
    selection.seed = 7;
    return selection;
}

struct TableRun {
    std::size_t cases = 0;
    std::size_t failures = 0;
};

namespace detail {

// The first failures are reported in full; after that the table stops.
constexpr std::size_t kFailuresReported = 12;

struct Case {
    ChipSetting setting;
    std::vector<FaultAt> faults;
    FaultAt finishing;
};

inline std::string Describe(const Case& c) {
    return faults::Describe(c.setting) + ": " + faults::Describe(c.faults) +
           "; the next run: " + faults::Describe({c.finishing});
}

// Two garbled reads 16 words apart in the first read cancel in the
// checksum (a word's bits enter it rotated by its address): the read looks
// good, only the read-back can tell, and the change is undone.
inline bool GarblesMayCancel(const std::vector<FaultAt>& faults) {
    return faults.size() == 2 && faults[0].fault == Fault::Garbled &&
           faults[1].fault == Fault::Garbled;
}

// Run one case; false (with the failure reported) if a rule broke.
inline bool RunCase(Rig& rig, const Case& c, std::size_t* length = nullptr) {
    const auto original = ControllerImage();
    rig.plug(original, c.setting);
    for (const FaultAt& fault : c.faults) rig.arm(fault);
    const FT_STATUS status = rig.upgrade();
    if (length != nullptr) *length = rig.requests();
    const ChipState state = Classify(original, rig.image());
    const bool unplug = std::any_of(c.faults.begin(), c.faults.end(),
                                    [](const FaultAt& f) { return Unplugs(f.fault); });
    const bool confirms = d2xx::sim::confirmsWrites(c.setting.model);
    std::ostringstream seen;
    seen << "status " << status << ", the chip " << ::testing::PrintToString(state);
    const auto fail = [&](const std::string& what) {
        ADD_FAILURE() << Describe(c) << ": " << what << " (" << seen.str() << ")";
        return false;
    };
    if (!IsRecognised(state, rig.copyKept())) {
        return fail("the faulted run left a state no read recognises");
    }
    if (status == FT_OK && state != ChipState::Upgraded &&
        c.setting.model != ChipModel::ReadsShadowCopy) {
        return fail("FT_OK, not upgraded");
    }
    if (confirms && status != FT_OK && !unplug &&
        !(GarblesMayCancel(c.faults) && state == ChipState::AsRead)) {
        return fail("faults within the retries failed the run");
    }

    // The user plugs it in again when it was unplugged, or when told it
    // was upgraded.
    rig.clearFaults();
    if (rig.unplugged() || status == FT_OK) rig.replug();
    rig.arm(c.finishing);
    const FT_STATUS next = rig.upgrade();
    const ChipState after = Classify(original, rig.image());
    seen << "; then status " << next << ", the chip " << ::testing::PrintToString(after);
    if (!IsRecognised(after, rig.copyKept())) {
        return fail("the next run left a state no read recognises");
    }
    if (!confirms) {
        if (next == FT_OK && after != ChipState::Upgraded) {
            return fail("FT_OK on a chip that cannot confirm its writes");
        }
        return true;
    }
    // A shadow copy may confirm what the next run's cells lost too: that run
    // ends FT_OK, and the replug its message asks for shows what is left.
    const bool shadow = c.setting.model == ChipModel::ReadsShadowCopy;
    if (!Unplugs(c.finishing.fault) &&
        (next != FT_OK || (after != ChipState::Upgraded && !shadow))) {
        return fail("the next run, with a fault within its retries, did not finish it");
    }
    if (after != ChipState::Upgraded) {
        rig.clearFaults();
        if (rig.unplugged() || next == FT_OK) rig.replug();
        if (rig.upgrade() != FT_OK || Classify(original, rig.image()) != ChipState::Upgraded) {
            return fail("a clean run after that did not finish it");
        }
    }
    return true;
}

}  // namespace detail

// How far past a clean run's length a sample may place the second fault:
// the first fault's retries lengthen the run.
constexpr std::size_t kSlack = 16;

// Run the table over `rig`. Each case's next run meets a fault of a kind
// and at a position taken in turn, so that across the table every kind
// strikes at every position of that run.
inline TableRun RunTwoFaultTable(Rig& rig, const std::vector<ChipSetting>& settings,
                                 const Selection& selection = {}) {
    TableRun run;
    std::mt19937 draw(selection.seed);
    const auto pick = [&] {
        return selection.sampleOneIn <= 1 || draw() % selection.sampleOneIn == 0;
    };
    const std::vector<FaultKind> kinds = rig.kinds();
    for (const ChipSetting& setting : settings) {
        std::size_t cleanLength = 0;
        if (!detail::RunCase(rig, {setting, {}, {Fault::Stalled, 0}}, &cleanLength)) {
            ++run.failures;
            return run;
        }
        const std::size_t firstEnd = std::min(cleanLength, selection.to);
        for (const FaultKind& first : kinds) {
            for (std::size_t i = selection.from; i < firstEnd; ++i) {
                const auto next = [&] {
                    const std::size_t n = run.cases++;
                    return At(kinds[n % kinds.size()], (n * 7) % (cleanLength + 8));
                };
                // The first fault alone; its run's length bounds the
                // second's position. A sample runs it only if drawn, and
                // then bounds the second by the window alone.
                std::size_t length = cleanLength + kSlack;
                if (pick() && !detail::RunCase(rig, {setting, {At(first, i)}, next()}, &length) &&
                    ++run.failures >= detail::kFailuresReported) {
                    return run;
                }
                const std::size_t secondEnd = std::min(length, selection.to);
                for (const FaultKind& second : kinds) {
                    for (std::size_t j = i + 1; j < secondEnd; ++j) {
                        if (!pick()) continue;
                        if (!detail::RunCase(rig,
                                             {setting, {At(first, i), At(second, j)}, next()}) &&
                            ++run.failures >= detail::kFailuresReported) {
                            return run;
                        }
                    }
                }
            }
        }
    }
    return run;
}

}  // namespace testsupport::faults
