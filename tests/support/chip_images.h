// EEPROM images of the chips the tests plug in: our controller with a given
// product id, and another maker's FT232R cable on the same bus.
#pragma once

#include "controller_image.h"

namespace testsupport {

inline d2xx::eeprom::Image ControllerImage(WORD productId = 0xD4C0) {
    return d2xx::sim::makeControllerImage({.productId = productId});
}

// An FTDI cable of another maker: an FT232R with the generic id.
inline d2xx::eeprom::Image UnrelatedCableImage() {
    return d2xx::sim::makeControllerImage({.serial = "FT5K2QXA",
                                           .productId = 0x6001,
                                           .manufacturer = "FTDI",
                                           .description = "USB-Serial Cable"});
}

}  // namespace testsupport
