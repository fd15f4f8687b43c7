#include "ControllerState.h"

#include <algorithm>

#include "UpgradeController.h"
#include "cp1252.h"
#include "driver_core.h"
#include "ee_image.h"
#include "ft232r.h"
#include "hex_text.h"
#include "list_request.h"

namespace workflow {
namespace {

namespace eeprom = d2xx::eeprom;

void takeStrings(const eeprom::Decoded& decoded, ControllerFacts& facts) {
    facts.manufacturer = d2xx::cp1252::toUtf8(decoded.strings.manufacturer);
    facts.description = d2xx::cp1252::toUtf8(decoded.strings.description);
    facts.serialNumber = d2xx::cp1252::toUtf8(decoded.strings.serialNumber);
}

// The state a good image's ids give: old, upgraded, or another device's.
void byIds(ControllerFacts& facts) {
    const std::uint16_t vendorId = facts.vendorId.value_or(0);
    const std::uint16_t productId = facts.productId.value_or(0);
    if (vendorId == d2xx::ft232r::kVendorId && productId == OldProductId) {
        facts.state = ControllerState::Old;
    } else if (vendorId == d2xx::ft232r::kVendorId && productId == GenericProductId) {
        facts.state = ControllerState::Upgraded;
    } else {
        facts.state = ControllerState::Other;
        facts.reason =
            "not a controller: its ids are " + d2xx::hex4(vendorId) + ":" + d2xx::hex4(productId);
    }
}

}  // namespace

const char* StateName(ControllerState state) {
    switch (state) {
        case ControllerState::Old:
            return "old";
        case ControllerState::Upgraded:
            return "upgraded";
        case ControllerState::Interrupted:
            return "interrupted";
        case ControllerState::BadChecksum:
            return "bad checksum";
        case ControllerState::Unreadable:
            return "unreadable";
        case ControllerState::Other:
            return "other";
    }
    return "unreadable";
}

ControllerFacts Classify(const eeprom::Image& image) {
    ControllerFacts facts;
    facts.vendorId = eeprom::word(image, 1);
    facts.productId = eeprom::word(image, 2);

    // The driver's own rule for a read it would program from: what it
    // accepts, this calls a controller's image; what it refuses, why.
    std::optional<eeprom::GoodRead> good;
    const std::vector<eeprom::Image> copies = d2xx::core::keptCopies();
    const FT_STATUS status = eeprom::makeGoodRead(image, good, copies);
    if (status == FT_EEPROM_NOT_PROGRAMMED) {
        facts.state = ControllerState::Unreadable;
        facts.reason = "the EEPROM is blank";
        facts.vendorId.reset();
        facts.productId.reset();
        return facts;
    }
    if (status != FT_OK) {
        if (eeprom::checksum(image) != eeprom::word(image, eeprom::kWordCount - 1)) {
            facts.state = ControllerState::BadChecksum;
            facts.reason =
                "the EEPROM's contents cannot be trusted: its checksum is wrong, and nothing "
                "vouches for what it should hold";
        } else {
            facts.state = ControllerState::Unreadable;
            facts.reason = "the EEPROM's strings are malformed";
        }
        return facts;
    }
    const eeprom::Decoded& decoded = good->decoded;
    if (good->image != good->onChip) {
        // Read as the image its checksum vouches for: an upgrade cut short.
        facts.state = ControllerState::Interrupted;
        facts.reason = good->vouchedByCopy
                           ? "an upgrade was cut short where the chip cannot show it; the copy "
                             "this computer kept while writing it does, and upgrading again "
                             "finishes it"
                           : "an upgrade was cut short; upgrading again finishes it";
        facts.productId = decoded.data.ProductId;
        takeStrings(decoded, facts);
        return facts;
    }

    takeStrings(decoded, facts);
    byIds(facts);
    return facts;
}

ControllerFacts FactsOfRecord(const FT_PROGRAM_DATA& record) {
    ControllerFacts facts;
    facts.vendorId = record.VendorId;
    facts.productId = record.ProductId;
    const auto text = [](const char* buffer, std::size_t size) {
        return buffer != nullptr ? d2xx::cp1252::toUtf8(d2xx::boundedText(buffer, size))
                                 : std::string();
    };
    facts.manufacturer = text(record.Manufacturer, FT_EE_MANUFACTURER_SIZE);
    facts.description = text(record.Description, FT_EE_DESCRIPTION_SIZE);
    facts.serialNumber = text(record.SerialNumber, FT_EE_SERIAL_NUMBER_SIZE);
    byIds(facts);
    return facts;
}

ControllerFacts NotAController(const device::AttachedDevice& device) {
    ControllerFacts facts;
    facts.state = ControllerState::Other;
    if (!d2xx::ft232r::couldBeController(device.vendorId, device.productId, /*isFt232r=*/true)) {
        facts.reason = "not a controller: its ids are " + d2xx::hex4(device.vendorId) + ":" +
                       d2xx::hex4(device.productId);
    } else if (device.type != FT_DEVICE_232R) {
        facts.reason = "not a controller: not an FT232R";
    } else if (!device.serialNumber.empty()) {
        facts.reason = "not a controller: its serial number is not the controllers'";
    } else {
        facts.reason = "not a controller: no serial number, and no upgrade of ours cut short";
    }
    return facts;
}

ControllerFacts Unreadable(const std::string& why) {
    ControllerFacts facts;
    facts.state = ControllerState::Unreadable;
    facts.reason = why;
    return facts;
}

}  // namespace workflow
