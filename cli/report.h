// What the command prints: one line per controller for a person, and the
// JSON documents for programs (their shape is in thermaport-cli.1).
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "ControllerUpgrade.h"
#include "inventory.h"
#include "terminal.h"

namespace cli {

using Json = nlohmann::ordered_json;

// --- text ---------------------------------------------------------------------
// One line per controller, in aligned columns: location, ids, serial
// number, description, state.
void PrintList(std::ostream& out, const std::vector<Found>& controllers, const Style& style);

// The other FTDI devices, one line each: location, ids, serial number,
// description, why it is not a controller.
void PrintOthers(std::ostream& out, const std::vector<Found>& others);

// What the command line calls an upgrade's outcome. LeftAlone: read whole,
// and nothing written (not an old controller, or asked to stop); the
// user sees it as "refused".
enum class Verdict { Upgraded, WouldUpgrade, NotNeeded, LeftAlone, Failed };
Verdict VerdictOf(const workflow::UpgradeResult& result);
// "upgraded", "would upgrade", "not needed", "refused", "failed".
const char* VerdictName(Verdict verdict);

// "1-2.3     Q1000001  upgraded: product id 0xd4c0 -> 0x6001; unplug it and
// plug it back in now": what became of it, then what to do next.
std::string UpgradeLine(const device::AttachedDevice& device, const std::string& serialNumber,
                        const workflow::UpgradeResult& result, const Style& style);

// Upgrade verdicts counted, for the summary.
struct Tally {
    std::map<Verdict, int> counts;
    void Add(const workflow::UpgradeResult& result) { ++counts[VerdictOf(result)]; }
    int Of(Verdict verdict) const;
    bool AllGood() const;  // nothing refused or failed
    std::string Text() const;
};

// --- JSON ---------------------------------------------------------------------
Json EepromJson(const workflow::ControllerFacts& facts);
Json ControllerJson(const Found& found);
Json UpgradeJson(const device::AttachedDevice& device, const workflow::UpgradeResult& result);
Json TallyJson(const Tally& tally);
// The fields a good image decodes to (dump --json); null for another image.
Json DecodedFieldsJson(const d2xx::eeprom::Image& image);
// The start every document shares.
Json Document(const std::string& command);
// The document of a command that did nothing, or stopped: why, and the
// controllers found. An empty `command`: the command line named none.
Json ErrorDocument(const std::string& command, const std::string& error,
                   const std::vector<Found>& controllers, int exitStatus);

}  // namespace cli
