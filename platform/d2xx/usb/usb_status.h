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

// libusb's name for an error code ("LIBUSB_ERROR_ACCESS"), as
// libusb_error_name gives it; kept here so the backend needs no more of
// libusb than its transfers.
const char* libusbErrorName(int libusbError);

}  // namespace d2xx::usb
