// EEPROM images of the chips the tests plug in: our controller with a given
// product id, the states an upgrade leaves it in, and another maker's
// FT232R cable on the same bus.
#pragma once

#include "controller_image.h"
#include "ee_image.h"

namespace testsupport {

inline d2xx::eeprom::Image ControllerImage(WORD productId = 0xD4C0) {
    return d2xx::sim::makeControllerImage({.productId = productId});
}

// `old` (an old controller's image) with the generic id in word 2 under
// its old checksum: an upgrade cut short once the id pair had landed.
inline d2xx::eeprom::Image InterruptedImage(const d2xx::eeprom::Image& old) {
    d2xx::eeprom::Image image = old;
    image[4] = 0x01;
    image[5] = 0x60;
    return image;
}

// `old` exactly upgraded: the generic id, the checksum sealed anew.
inline d2xx::eeprom::Image UpgradedImage(const d2xx::eeprom::Image& old) {
    d2xx::eeprom::Image image = InterruptedImage(old);
    d2xx::eeprom::sealChecksum(image);
    return image;
}

// An FTDI cable of another maker: an FT232R with the generic id.
inline d2xx::eeprom::Image UnrelatedCableImage() {
    return d2xx::sim::makeControllerImage({.serial = "FT5K2QXA",
                                           .productId = 0x6001,
                                           .manufacturer = "FTDI",
                                           .description = "USB-Serial Cable"});
}

}  // namespace testsupport
