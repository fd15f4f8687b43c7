#include "chip_enumeration.h"

#include "ee_image.h"

namespace d2xx::sim {

Enumeration enumerationOf(const eeprom::Image& image) {
    eeprom::Decoded decoded;
    if (eeprom::decode(image, decoded) != FT_OK) return {};
    Enumeration enumeration;
    enumeration.description = decoded.strings.description;
    enumeration.serialNumber =
        decoded.data.SerNumEnableR != 0 ? decoded.strings.serialNumber : std::string{};
    enumeration.vendorId = decoded.data.VendorId;
    enumeration.productId = decoded.data.ProductId;
    return enumeration;
}

}  // namespace d2xx::sim
