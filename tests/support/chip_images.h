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

// Another maker's sensor on an FT232R (1234:5678, "Acme", serial
// A7K3Q9ZX), as an independent review found it.
inline d2xx::eeprom::Image AcmeSensorImage() {
    return d2xx::sim::makeControllerImage({.serial = "A7K3Q9ZX",
                                           .productId = 0x5678,
                                           .vendorId = 0x1234,
                                           .manufacturer = "Acme",
                                           .description = "Acme Sensor"});
}

// The same with a wrong checksum word that happens to be the one an
// upgrade of ours cut short would leave: the checksum of the image with
// 0xD4C0 in word 2.
inline d2xx::eeprom::Image AcmeSensorLookingCutShort() {
    d2xx::eeprom::Image image = AcmeSensorImage();
    d2xx::eeprom::Image withOldId = image;
    withOldId[4] = 0xC0;
    withOldId[5] = 0xD4;
    const std::uint16_t fitting = d2xx::eeprom::checksum(withOldId);
    image[0x7E] = static_cast<std::uint8_t>(fitting & 0xFF);
    image[0x7F] = static_cast<std::uint8_t>(fitting >> 8);
    return image;
}

}  // namespace testsupport
