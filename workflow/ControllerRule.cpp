#include "ControllerRule.h"

#include "D2XXUnitnew.h"
#include "UpgradeController.h"
#include "driver_core.h"
#include "ee_image.h"
#include "ft232r.h"

namespace workflow {

DeviceKind KindOf(std::uint16_t vendorId, std::uint16_t productId, bool isFt232r,
                  const std::string& serialNumber) {
    if (!d2xx::ft232r::couldBeController(vendorId, productId, isFt232r)) return DeviceKind::Other;
    if (productId == OldProductId || serialNumber == ControllerSerialNumber) {
        return DeviceKind::Controller;
    }
    return serialNumber.empty() ? DeviceKind::PerhapsCutShort : DeviceKind::Other;
}

DeviceKind KindOf(const device::AttachedDevice& device) {
    return KindOf(device.vendorId, device.productId, device.type == FT_DEVICE_232R,
                  device.serialNumber);
}

bool IsCutShortController(const d2xx::eeprom::Image& image) {
    return d2xx::eeprom::isInterruptedUpgradeOf(image, D2XXUnitnew::ToAnsi(ControllerSerialNumber),
                                                d2xx::core::keptCopies());
}

}  // namespace workflow
