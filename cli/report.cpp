#include "report.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "UpgradeController.h"
#include "driver_core.h"
#include "hex_text.h"
#include "location_text.h"
#include "thermaport_config.h"

namespace cli {
namespace {

using workflow::ControllerFacts;
using workflow::ControllerState;
using workflow::UpgradeOutcome;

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

Colour outcomeColour(UpgradeOutcome outcome) {
    switch (outcome) {
        case UpgradeOutcome::Upgraded:
            return Colour::Green;
        case UpgradeOutcome::WouldUpgrade:
            return Colour::Yellow;
        case UpgradeOutcome::NotNeeded:
            return Colour::Dim;
        case UpgradeOutcome::Refused:
        case UpgradeOutcome::Failed:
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

// What a failed write left behind, in words a technician acts on.
std::string aftermath(const ControllerFacts& after) {
    switch (after.state) {
        case ControllerState::Old:
            return "the controller is as it was read; nothing changed";
        case ControllerState::Upgraded:
            return "the controller now reads as upgraded";
        case ControllerState::Interrupted:
            return "the change was cut short: upgrade it again to finish it";
        case ControllerState::BadChecksum:
        case ControllerState::Other:
            return "the controller now reads as " + std::string(StateName(after.state));
        case ControllerState::Unreadable:
            break;
    }
    return "the controller cannot be read now: plug it back in and upgrade it again";
}

std::string outcomeDetail(const workflow::ControllerUpgradeResult& result) {
    const std::string oldId = d2xx::hex4(workflow::OldProductId);
    const std::string newId = d2xx::hex4(workflow::GenericProductId);
    switch (result.outcome) {
        case UpgradeOutcome::Upgraded:
            return result.before.state == ControllerState::Interrupted
                       ? "finished an upgrade that was cut short, product id now " + newId
                       : "product id " + oldId + " -> " + newId;
        case UpgradeOutcome::WouldUpgrade:
            return result.before.state == ControllerState::Interrupted
                       ? "an upgrade that was cut short, to be finished"
                       : "product id " + oldId + ", to become " + newId;
        case UpgradeOutcome::NotNeeded:
            return "already " + newId;
        case UpgradeOutcome::Refused:
            return result.reason;
        case UpgradeOutcome::Failed:
            break;
    }
    const std::string failure = result.failure ? device::Describe(*result.failure) : result.reason;
    return result.after ? failure + "; " + aftermath(*result.after) : failure;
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

std::string UpgradeLine(const device::AttachedDevice& device, const std::string& serialNumber,
                        const workflow::ControllerUpgradeResult& result, const Style& style) {
    const std::string word = OutcomeName(result.outcome);
    return padded(LocationText(device.location), 10) + "  " +
           padded(serialNumber.empty() ? "-" : serialNumber, 10) + "  " +
           style.Paint(outcomeColour(result.outcome), word) + ": " + outcomeDetail(result);
}

int Tally::Of(UpgradeOutcome outcome) const {
    const auto found = counts.find(outcome);
    return found == counts.end() ? 0 : found->second;
}

bool Tally::AllGood() const {
    return Of(UpgradeOutcome::Refused) == 0 && Of(UpgradeOutcome::Failed) == 0;
}

std::string Tally::Text() const {
    std::string text;
    for (const auto outcome :
         {UpgradeOutcome::Upgraded, UpgradeOutcome::WouldUpgrade, UpgradeOutcome::NotNeeded,
          UpgradeOutcome::Refused, UpgradeOutcome::Failed}) {
        const int n = Of(outcome);
        if (n == 0 && (outcome == UpgradeOutcome::WouldUpgrade)) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(n) + " " + OutcomeName(outcome);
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

Json UpgradeJson(const device::AttachedDevice& device,
                 const workflow::ControllerUpgradeResult& result) {
    // Where it is; what it is comes from its EEPROM.
    Json j;
    j["location"] = LocationText(device.location);
    j["location_id"] = device.location;
    j["eeprom"] = EepromJson(result.before);
    j["result"] = OutcomeName(result.outcome);
    j["reason"] =
        orNull(result.outcome == UpgradeOutcome::Failed || result.outcome == UpgradeOutcome::Refused
                   ? outcomeDetail(result)
                   : std::string());
    j["after"] = result.after ? EepromJson(*result.after) : Json(nullptr);
    return j;
}

Json TallyJson(const Tally& tally) {
    Json j;
    j["upgraded"] = tally.Of(UpgradeOutcome::Upgraded);
    j["would_upgrade"] = tally.Of(UpgradeOutcome::WouldUpgrade);
    j["not_needed"] = tally.Of(UpgradeOutcome::NotNeeded);
    j["refused"] = tally.Of(UpgradeOutcome::Refused);
    j["failed"] = tally.Of(UpgradeOutcome::Failed);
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
