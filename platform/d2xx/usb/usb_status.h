// libusb failures as driver statuses.
#pragma once

#include "d2xx.h"

namespace d2xx::usb {

// What the failed transfer was doing: a refused EEPROM request is the
// EEPROM's failure, the rest keep their general meaning.
enum class Operation { General, EepromRead, EepromWrite };

// The nearest driver status for a libusb error code (a negative
// LIBUSB_ERROR_* value). A device unplugged mid-call is
// FT_DEVICE_NOT_FOUND, never FT_OK.
FT_STATUS statusFromLibusb(int libusbError, Operation operation = Operation::General);

}  // namespace d2xx::usb
