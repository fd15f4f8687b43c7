#include "ControllerState.h"

#include <algorithm>

#include "UpgradeController.h"
#include "cp1252.h"

namespace workflow {
namespace {

namespace eeprom = d2xx::eeprom;

std::string utf8FromCp1252(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const char32_t code = d2xx::cp1252::toCodePoint(static_cast<std::uint8_t>(c));
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

void takeStrings(const eeprom::Decoded& decoded, ControllerFacts& facts) {
    facts.manufacturer = utf8FromCp1252(decoded.strings.manufacturer);
    facts.description = utf8FromCp1252(decoded.strings.description);
    facts.serialNumber = utf8FromCp1252(decoded.strings.serialNumber);
}

std::string hex4(std::uint16_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string text = "0x0000";
    for (int i = 0; i < 4; ++i) text[5 - i] = digits[(value >> (4 * i)) & 0xF];
    return text;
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

    eeprom::Decoded decoded;
    const FT_STATUS status = eeprom::decode(image, decoded);
    if (status == FT_EEPROM_NOT_PROGRAMMED) {
        facts.state = ControllerState::Unreadable;
        facts.reason = "the EEPROM is blank";
        facts.vendorId.reset();
        facts.productId.reset();
        return facts;
    }
    if (status != FT_OK) {
        if (const auto before = eeprom::imageBeforeInterruptedUpgrade(image);
            before && eeprom::decode(*before, decoded) == FT_OK) {
            facts.state = ControllerState::Interrupted;
            facts.reason = "an upgrade was cut short; upgrading again finishes it";
            facts.productId = decoded.data.ProductId;
            takeStrings(decoded, facts);
            return facts;
        }
        if (eeprom::checksum(image) != eeprom::word(image, eeprom::kWordCount - 1)) {
            facts.state = ControllerState::BadChecksum;
            facts.reason = "the EEPROM's contents cannot be trusted";
        } else {
            facts.state = ControllerState::Unreadable;
            facts.reason = "the EEPROM's strings are malformed";
        }
        return facts;
    }

    takeStrings(decoded, facts);
    const std::uint16_t vendorId = decoded.data.VendorId;
    const std::uint16_t productId = decoded.data.ProductId;
    if (vendorId == 0x0403 && productId == OldProductId) {
        facts.state = ControllerState::Old;
    } else if (vendorId == 0x0403 && productId == GenericProductId) {
        facts.state = ControllerState::Upgraded;
    } else {
        facts.state = ControllerState::Other;
        facts.reason = "not a controller: its ids are " + hex4(vendorId) + ":" + hex4(productId);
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
