// EEPROM images of a temperature controller as it leaves the factory, for
// the demo program and the tests.
#pragma once

#include <string>

#include "d2xx.h"
#include "ee_bytes.h"
#include "ft232r.h"
#include "thermaport_config.h"

namespace d2xx::sim {

struct ControllerImageOptions {
    std::string serial = THERMAPORT_CONTROLLER_SERIAL;
    WORD productId =
        ft232r::kOldProductId;  // the old configuration; upgraded controllers carry 0x6001
    WORD vendorId = ft232r::kVendorId;
    std::string manufacturer = "Quorvex";
    std::string description = "USB Temperature Controller";
};

// A valid FT232R image: bus powered at 90 mA, serial number enabled, USB 2.0,
// VCP driver, the FT232R's default CBUS functions. Throws
// std::invalid_argument if the strings do not fit the chip.
eeprom::Image makeControllerImage(const ControllerImageOptions& options = {});

}  // namespace d2xx::sim
