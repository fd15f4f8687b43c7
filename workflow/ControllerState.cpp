#include "ControllerState.h"

#include <algorithm>

#include "UpgradeController.h"
#include "cp1252.h"
#include "driver_core.h"
#include "ft232r.h"
#include "hex_text.h"

namespace workflow {
namespace {

namespace eeprom = d2xx::eeprom;

void takeStrings(const eeprom::Decoded& decoded, ControllerFacts& facts) {
    facts.manufacturer = d2xx::cp1252::toUtf8(decoded.strings.manufacturer);
    facts.description = d2xx::cp1252::toUtf8(decoded.strings.description);
    facts.serialNumber = d2xx::cp1252::toUtf8(decoded.strings.serialNumber);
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
    const std::uint16_t vendorId = decoded.data.VendorId;
    const std::uint16_t productId = decoded.data.ProductId;
    if (vendorId == d2xx::ft232r::kVendorId && productId == OldProductId) {
        facts.state = ControllerState::Old;
    } else if (vendorId == d2xx::ft232r::kVendorId && productId == GenericProductId) {
        facts.state = ControllerState::Upgraded;
    } else {
        facts.state = ControllerState::Other;
        facts.reason =
            "not a controller: its ids are " + d2xx::hex4(vendorId) + ":" + d2xx::hex4(productId);
    }
    return facts;
}

ControllerFacts NotAController(const device::AttachedDevice& device) {
    ControllerFacts facts;
    facts.state = ControllerState::Other;
    const bool controllerIds = d2xx::ft232r::couldBeController(device.vendorId, device.productId,
                                                               /*isFt232r=*/true);
    facts.reason = controllerIds ? std::string("not a controller: not an FT232R")
                                 : "not a controller: its ids are " + d2xx::hex4(device.vendorId) +
                                       ":" + d2xx::hex4(device.productId);
    return facts;
}

ControllerFacts Unreadable(const std::string& why) {
    ControllerFacts facts;
    facts.state = ControllerState::Unreadable;
    facts.reason = why;
    return facts;
}

}  // namespace workflow
