#include "report.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "Guidance.h"
#include "UpgradeController.h"
#include "driver_core.h"
#include "ee_image.h"
#include "hex_text.h"
#include "location_text.h"
#include "thermaport_config.h"

namespace cli {
namespace {

using workflow::ControllerFacts;
using workflow::ControllerState;
using workflow::UpgradeOutcome;
using workflow::UpgradeResult;

Colour stateColour(ControllerState state) {
    switch (state) {
        case ControllerState::Upgraded:
            return Colour::Green;
        case ControllerState::Old:
        case ControllerState::Interrupted:
            return Colour::Yellow;
        case ControllerState::BadChecksum:
        case ControllerState::Unreadable:
        case ControllerState::Other:
            break;
    }
    return Colour::Red;
}

Colour verdictColour(Verdict verdict) {
    switch (verdict) {
        case Verdict::Upgraded:
            return Colour::Green;
        case Verdict::WouldUpgrade:
            return Colour::Yellow;
        case Verdict::NotNeeded:
            return Colour::Dim;
        case Verdict::LeftAlone:
        case Verdict::Failed:
            break;
    }
    return Colour::Red;
}

std::string ids(const ControllerFacts& facts) {
    if (!facts.vendorId || !facts.productId) return "----:----";
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", *facts.vendorId, *facts.productId);
    return text;
}

// Width in characters, not bytes: UTF-8 continuation bytes take no column.
std::size_t columns(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string padded(const std::string& text, std::size_t width) {
    const std::size_t used = columns(text);
    return used >= width ? text : text + std::string(width - used, ' ');
}

// What became of the controller, in words a technician acts on; what to
// do next follows it in the line.
std::string outcomeDetail(const UpgradeResult& result) {
    const std::string oldId = d2xx::hex4(workflow::OldProductId);
    const std::string newId = d2xx::hex4(workflow::GenericProductId);
    const bool cutShort = result.before.state == ControllerState::Interrupted;
    switch (result.outcome) {
        case UpgradeOutcome::Upgraded:
            return cutShort ? "finished an upgrade that was cut short, product id now " + newId
                            : "product id " + oldId + " -> " + newId;
        case UpgradeOutcome::WouldUpgrade:
            return cutShort ? "an upgrade that was cut short, to be finished"
                            : "product id " + oldId + ", to become " + newId;
        case UpgradeOutcome::NotNeeded:
            return "already " + newId;
        case UpgradeOutcome::NotAController:
        case UpgradeOutcome::Stopped:
            return result.before.reason;
        case UpgradeOutcome::NotRecognised:
            if (VerdictOf(result) == Verdict::Failed) break;
            // Read whole, and nothing the upgrade writes to.
            if (result.before.state == ControllerState::BadChecksum) {
                return "bad checksum, " + result.before.reason;
            }
            return result.before.reason.empty() ? std::string("USB device not recognized")
                                                : result.before.reason;
        case UpgradeOutcome::NoDevice:
        case UpgradeOutcome::NotOpened:
        case UpgradeOutcome::WriteFailed:
            break;
    }
    if (!result.failure) return result.before.reason;
    std::string failure = device::Describe(*result.failure);
    if (result.failure->refusal) {
        failure += " (" + device::Describe(result.failure->refusal->refusal) + ")";
    }
    return failure;
}

// The detail, then what to do next.
std::string outcomeText(const UpgradeResult& result) {
    const std::string detail = outcomeDetail(result);
    const std::string next = workflow::GuidanceLine(workflow::GuidanceFor(result));
    if (next.empty()) return detail;
    return detail.empty() ? next : detail + "; " + next;
}

Json orNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

}  // namespace

void PrintList(std::ostream& out, const std::vector<Found>& controllers, const Style& style) {
    std::size_t widths[4] = {0, 0, 0, 0};
    std::vector<std::array<std::string, 4>> rows;
    for (const auto& found : controllers) {
        std::array<std::string, 4> row = {LocationText(found.device.location),
                                          ids(found.reading.facts),
                                          found.serialNumber().empty() ? "-" : found.serialNumber(),
                                          found.description().empty() ? "-" : found.description()};
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], columns(row[i]));
        rows.push_back(std::move(row));
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const ControllerFacts& facts = controllers[r].reading.facts;
        std::string state = StateName(facts.state);
        if (!facts.reason.empty()) state += ": " + facts.reason;
        std::string line;
        for (std::size_t i = 0; i < rows[r].size(); ++i)
            line += padded(rows[r][i], widths[i]) + "  ";
        out << line << style.Paint(stateColour(facts.state), state) << '\n';
    }
}

void PrintOthers(std::ostream& out, const std::vector<Found>& others) {
    for (const auto& found : others) {
        const auto& d = found.device;
        std::string reason = found.reading.facts.reason;
        const std::string prefix = "not a controller: ";
        if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
        out << "  " << LocationText(d.location) << "  " << d2xx::hex4(d.vendorId).substr(2) << ":"
            << d2xx::hex4(d.productId).substr(2) << "  "
            << (d.serialNumber.empty() ? "-" : d.serialNumber) << "  "
            << (d.description.empty() ? "-" : d.description) << "  not a controller: " << reason
            << '\n';
    }
}

Verdict VerdictOf(const UpgradeResult& result) {
    switch (result.outcome) {
        case UpgradeOutcome::Upgraded:
            return Verdict::Upgraded;
        case UpgradeOutcome::WouldUpgrade:
            return Verdict::WouldUpgrade;
        case UpgradeOutcome::NotNeeded:
            return Verdict::NotNeeded;
        case UpgradeOutcome::NotRecognised:
            // A read that failed on its way is a failure; one that read the
            // words whole and found nothing to upgrade is left alone.
            return result.failure && !result.image ? Verdict::Failed : Verdict::LeftAlone;
        case UpgradeOutcome::NotAController:
        case UpgradeOutcome::Stopped:
            return Verdict::LeftAlone;
        case UpgradeOutcome::NoDevice:
        case UpgradeOutcome::NotOpened:
        case UpgradeOutcome::WriteFailed:
            break;
    }
    return Verdict::Failed;
}

const char* VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Upgraded:
            return "upgraded";
        case Verdict::WouldUpgrade:
            return "would upgrade";
        case Verdict::NotNeeded:
            return "not needed";
        case Verdict::LeftAlone:
            return "refused";
        case Verdict::Failed:
            break;
    }
    return "failed";
}

std::string UpgradeLine(const device::AttachedDevice& device, const std::string& serialNumber,
                        const UpgradeResult& result, const Style& style) {
    const Verdict verdict = VerdictOf(result);
    return padded(LocationText(device.location), 10) + "  " +
           padded(serialNumber.empty() ? "-" : serialNumber, 10) + "  " +
           style.Paint(verdictColour(verdict), VerdictName(verdict)) + ": " + outcomeText(result);
}

int Tally::Of(Verdict verdict) const {
    const auto found = counts.find(verdict);
    return found == counts.end() ? 0 : found->second;
}

bool Tally::AllGood() const { return Of(Verdict::LeftAlone) == 0 && Of(Verdict::Failed) == 0; }

std::string Tally::Text() const {
    std::string text;
    for (const auto verdict : {Verdict::Upgraded, Verdict::WouldUpgrade, Verdict::NotNeeded,
                               Verdict::LeftAlone, Verdict::Failed}) {
        const int n = Of(verdict);
        if (n == 0 && verdict == Verdict::WouldUpgrade) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(n) + " " + VerdictName(verdict);
    }
    return text;
}

Json EepromJson(const ControllerFacts& facts) {
    Json j;
    j["state"] = StateName(facts.state);
    j["reason"] = orNull(facts.reason);
    j["vendor_id"] = facts.vendorId ? Json(*facts.vendorId) : Json(nullptr);
    j["product_id"] = facts.productId ? Json(*facts.productId) : Json(nullptr);
    j["manufacturer"] = facts.manufacturer;
    j["description"] = facts.description;
    j["serial_number"] = facts.serialNumber;
    return j;
}

namespace {

Json placeJson(const device::AttachedDevice& device) {
    Json j;
    j["location"] = LocationText(device.location);
    j["location_id"] = device.location;
    j["description"] = device.description;
    j["serial_number"] = device.serialNumber;
    return j;
}

}  // namespace

Json ControllerJson(const Found& found) {
    Json j = placeJson(found.device);
    j["eeprom"] = EepromJson(found.reading.facts);
    return j;
}

Json UpgradeJson(const device::AttachedDevice& device, const UpgradeResult& result) {
    // Where it is; what it is comes from its EEPROM.
    const Verdict verdict = VerdictOf(result);
    Json j;
    j["location"] = LocationText(device.location);
    j["location_id"] = device.location;
    j["eeprom"] = EepromJson(result.before);
    j["result"] = VerdictName(verdict);
    j["reason"] =
        orNull(verdict == Verdict::Failed || verdict == Verdict::LeftAlone ? outcomeText(result)
                                                                           : std::string());
    // Read again after a failed write only.
    j["after"] = result.outcome == UpgradeOutcome::WriteFailed && result.after
                     ? EepromJson(*result.after)
                     : Json(nullptr);
    return j;
}

Json TallyJson(const Tally& tally) {
    Json j;
    j["upgraded"] = tally.Of(Verdict::Upgraded);
    j["would_upgrade"] = tally.Of(Verdict::WouldUpgrade);
    j["not_needed"] = tally.Of(Verdict::NotNeeded);
    j["refused"] = tally.Of(Verdict::LeftAlone);
    j["failed"] = tally.Of(Verdict::Failed);
    return j;
}

Json DecodedFieldsJson(const d2xx::eeprom::Image& image) {
    std::optional<d2xx::eeprom::GoodRead> good;
    if (d2xx::eeprom::makeGoodRead(image, good, d2xx::core::keptCopies()) != FT_OK) return nullptr;
    const FT_PROGRAM_DATA& d = good->decoded.data;
    Json j;
    j["vendor_id"] = d.VendorId;
    j["product_id"] = d.ProductId;
    j["max_power_ma"] = d.MaxPower;
    j["self_powered"] = d.SelfPowered != 0;
    j["remote_wakeup"] = d.RemoteWakeup != 0;
    j["serial_number_enabled"] = d.SerNumEnableR != 0;
    j["pull_down_in_suspend"] = d.PullDownEnableR != 0;
    j["usb_version"] = d.USBVersionEnable != 0 ? Json(d.USBVersion) : Json(nullptr);
    j["external_oscillator"] = d.UseExtOsc != 0;
    j["high_drive_ios"] = d.HighDriveIOs != 0;
    j["d2xx_driver"] = d.RIsD2XX != 0;
    j["invert"] = {{"txd", d.InvertTXD != 0}, {"rxd", d.InvertRXD != 0}, {"rts", d.InvertRTS != 0},
                   {"cts", d.InvertCTS != 0}, {"dtr", d.InvertDTR != 0}, {"dsr", d.InvertDSR != 0},
                   {"dcd", d.InvertDCD != 0}, {"ri", d.InvertRI != 0}};
    j["cbus"] = {d.Cbus0, d.Cbus1, d.Cbus2, d.Cbus3, d.Cbus4};
    return j;
}

Json Document(const std::string& command) {
    Json j;
    j["program"] = "thermaport-cli";
    j["version"] = THERMAPORT_VERSION;
    j["command"] = command.empty() ? Json(nullptr) : Json(command);
    return j;
}

Json ErrorDocument(const std::string& command, const std::string& error,
                   const std::vector<Found>& controllers, int exitStatus) {
    Json doc = Document(command);
    doc["error"] = error;
    doc["controllers"] = Json::array();
    for (const auto& found : controllers) doc["controllers"].push_back(ControllerJson(found));
    doc["exit_status"] = exitStatus;
    return doc;
}

}  // namespace cli
