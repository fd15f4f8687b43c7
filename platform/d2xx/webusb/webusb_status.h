// The browser's answers as driver statuses.
#pragma once

#include "browser_usb.h"
#include "d2xx.h"

namespace d2xx::webusb {

// What the request was doing: a refused EEPROM request is the EEPROM's
// failure, an open refused is the open's; the rest keep their general meaning.
enum class Operation { General, Open, EepromRead, EepromWrite };

// The nearest driver status. A device gone mid-request is
// FT_DEVICE_NOT_FOUND, never FT_OK; only Answer::Ok is FT_OK.
FT_STATUS statusFromAnswer(Answer answer, Operation operation = Operation::General);

}  // namespace d2xx::webusb
