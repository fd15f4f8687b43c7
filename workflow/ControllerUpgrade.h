// The upgrade of one controller, the one sequence every front end runs:
// choose a device and open it, read its image once, decide, write, verify.
// It returns one outcome with its facts: which device, what the chip held
// before, what it holds now, and the failure if any. How the device is
// chosen, and whether the access unit's error boxes report the driver's
// failures on the way, is the road's (ControllerRoad): the windows and the
// page go by the access unit and the serial number (UpgradeController.cpp),
// the command line by a session at a place (UpgradeAt).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "AttachedDevices.h"
#include "ControllerSession.h"
#include "ControllerState.h"
#include "Failure.h"
#include "UpgradeDecision.h"
#include "d2xx.h"
#include "device_facts.h"
#include "ee_bytes.h"

namespace workflow {

enum class UpgradeOutcome {
    Upgraded,        // programmed and verified
    WouldUpgrade,    // a dry run that would have programmed
    NotNeeded,       // already the generic id; nothing written
    NotRecognised,   // no good read of an old controller (another id, or the read failed); nothing
                     // written
    NotAController,  // read, and not one of ours after all; nothing written
    Stopped,         // asked to stop before writing; nothing written
    NoDevice,        // no device to open
    NotOpened,       // the open failed
    WriteFailed,     // the write failed; `after` says what the chip holds now
};

// Whether an upgrade wrote to the chip, as far as it can tell.
enum class Written {
    Nothing,  // the chip holds what it held
    Changed,  // the upgrade landed whole
    Partly,   // a change cut short: the next upgrade finishes it
    Unknown,  // the chip could not be read after a failed write
};

// Where an upgrade is, for a progress display: EEPROM requests done of those
// planned.
struct UpgradeProgress {
    enum class Step { Reading, Writing } step = Step::Reading;
    std::size_t done = 0;
    std::size_t total = 0;
};
using ProgressListener = std::function<void(const UpgradeProgress&)>;

struct UpgradeResult {
    UpgradeOutcome outcome = UpgradeOutcome::NotOpened;
    // The device opened, as it enumerated (an upgraded controller keeps its
    // old ids until it is plugged in again); nothing when none was opened.
    std::optional<d2xx::core::OpenedDevice> device;
    ControllerFacts before;  // what the chip held when it was read
    // The bytes the read took off the chip, where the road's read gives
    // them (every word read, whether they make a good read or not).
    std::optional<d2xx::eeprom::Image> image;
    // What the chip holds now: after the upgrade, or read again after a
    // failed write (unreadable when it is gone). Nothing where nothing was
    // written.
    std::optional<ControllerFacts> after;
    std::optional<device::Failure>
        failure;  // the call that failed: the open, the read or the write
    // The device went away during the write or right after it (a request
    // met FT_DEVICE_NOT_FOUND).
    bool unplugged = false;

    bool opened() const { return device.has_value(); }
    Written written() const;
};

// What the sequence is given by the front end that runs it.
struct UpgradeSteps {
    ProgressListener progress;
    // Told the product id read and the decision, before anything is
    // written; false stops the sequence there (Stopped). The windows show
    // the status text and "Old USB Configuration found" here.
    std::function<bool(std::uint16_t productId, UpgradeDecision decision)> decided;
    bool dryRun = false;  // decide, and write nothing (WouldUpgrade)
};

// How the sequence reaches a controller.
class ControllerRoad {
public:
    virtual ~ControllerRoad() = default;
    enum class Opening { Opened, NoDevice, Failed };
    // Choose the device and open it on Session().
    virtual Opening Open(std::optional<device::Failure>& failure) = 0;
    // Read the record once; `image` as the chip holds it, where the road's
    // read gives one.
    virtual std::optional<device::Failure> Read(std::optional<d2xx::eeprom::Image>& image) = 0;
    virtual std::optional<device::Failure> Program() = 0;
    // The session the road opened: its record, and a quiet look at the chip.
    virtual device::ControllerSession& Session() = 0;
    // Whether the device chosen is ours only if its image says it is one of
    // ours cut short (ControllerRule.h, PerhapsCutShort).
    virtual bool OursOnlyIfCutShort() const { return false; }
};

UpgradeResult RunUpgrade(ControllerRoad& road, const UpgradeSteps& steps);

// The command line's road: the device `attached` names, opened where it is
// plugged in, with no box; a device that is no controller by what it
// reports is not opened, and one the system refused when it was listed is
// not tried again. The handle is closed before returning.
UpgradeResult UpgradeAt(const device::AttachedDevice& attached, const UpgradeSteps& steps = {});

// Open the device `attached` names and look at its image only, word by
// word: what it holds, for a listing or a dump.
struct ControllerReading {
    std::optional<device::Failure> failure;  // none when `image` holds the chip's bytes
    d2xx::eeprom::Image image{};
    ControllerFacts facts;
};
using WordsListener = std::function<void(std::size_t wordsRead)>;
ControllerReading ReadAt(const device::AttachedDevice& attached,
                         const WordsListener& wordRead = {});

}  // namespace workflow
