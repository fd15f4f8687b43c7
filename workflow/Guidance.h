// What to do next, after an operation's own messages: the one rule for what
// every front end explains, and its words. The windows show the text in one
// more box after their boxes, the command line puts the line in its line
// for the controller, and the page shows the section of its guidance named
// by AdviceKey.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "ControllerUpgrade.h"
#include "LookForDevice.h"
#include "device_facts.h"

namespace workflow {

enum class Advice {
    None,
    NoDevice,          // no FTDI device: plug it straight in
    NoController,      // none of the devices carries the controllers' serial number
    NotAController,    // the device found is another FTDI device
    OtherChip,         // another kind of FTDI chip carries the controllers' serial number
    PerhapsCutShort,   // the device found may be a controller whose upgrade was cut short
    Several,           // more than one controller is plugged in
    NotPermitted,      // the system does not let this user open it
    Held,              // another program or driver holds it
    OpenFailed,        // it could not be opened for another reason
    Unplugged,         // it went away while it was read
    ReadFailed,        // its EEPROM could not be read whole: blank, corrupt, or a loose cable
    NotRecognised,     // a good read of another product id
    AlreadyUpgraded,   // upgraded already, still enumerating with its old id
    Stopped,           // the program was asked to end before the write
    Upgraded,          // plug it in again now
    UnpluggedWriting,  // unplugged while it was written: plug it in, Upgrade finishes it
    FinishCutShort,    // the write was cut short: Upgrade again finishes it
    WriteFailed,       // the chip did not take the change: it holds what was read
    WriteUnknown,      // what the chip holds after a failed write could not be read
    ChooserCancelled,  // the browser's chooser was cancelled: nothing chosen, nothing done
};

struct Guidance {
    Advice advice = Advice::None;
    Written written = Written::Nothing;
    std::size_t controllers = 0;  // Several: how many
    std::string device;           // the device named, in words ("USB-Serial Cable, 0403:6001")
    std::optional<std::uint16_t> productId;  // NotRecognised: the id read
    // NotPermitted, Held: the device the system kept from us, and why.
    std::optional<d2xx::core::DeviceRefusal> refusal;
};

// Guidance that needs no facts beyond its advice.
Guidance GuidanceOf(Advice advice);

Guidance GuidanceFor(const UpgradeResult& result);
Guidance GuidanceFor(const SearchResult& result);
Guidance ChooserCancelled();

// The advice's name: the key of the page's guidance section, and of tests
// ("upgraded", "unplugged-writing"); "" for None.
const char* AdviceKey(Advice advice);

// Whole sentences, for a box; each says whether anything was written. ""
// for None.
std::string GuidanceText(const Guidance& guidance);
// A few words, for the command line's line; "" for None.
std::string GuidanceLine(const Guidance& guidance);

}  // namespace workflow
