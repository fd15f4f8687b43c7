// What an image read from a chip stands for, worked out here on its own
// from the states an upgrade of ours cut short leaves (the list in
// ee_image.cpp), for the fuzz targets to hold the EEPROM rules to: the
// image itself when its checksum holds; else the image before the upgrade,
// when the image is one of those states of one of the controllers (FTDI's
// vendor id and the controllers' serial number), which is all a read
// accepts; else nothing. With `anyMaker`, the same states of any image:
// what the write order may leave on whatever chip it programs. Only the
// decoding of a whole, sealed image is taken from the codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "ee_image.h"
#include "ft232r.h"

namespace fuzzing {

using d2xx::eeprom::Image;

inline bool sealed(const Image& image) {
    return d2xx::eeprom::checksum(image) == d2xx::eeprom::word(image, 63);
}

inline Image withWord(Image image, std::size_t index, std::uint16_t value) {
    d2xx::eeprom::setWord(image, index, value);
    return image;
}

// A sealed image of one of the controllers.
inline bool controllers(const Image& image) {
    d2xx::eeprom::Decoded decoded;
    return d2xx::eeprom::decode(image, decoded) == FT_OK &&
           decoded.data.VendorId == d2xx::ft232r::kVendorId &&
           decoded.strings.serialNumber == d2xx::ft232r::kControllerSerialNumber;
}

inline std::optional<Image> standsFor(const Image& image, bool anyMaker = false) {
    const auto controllers = [&](const Image& candidate) {
        d2xx::eeprom::Decoded decoded;
        return anyMaker ? d2xx::eeprom::decode(candidate, decoded) == FT_OK
                        : fuzzing::controllers(candidate);
    };
    using d2xx::eeprom::word;
    constexpr std::size_t kId = 2, kRelease = 3, kLastData = 62;
    constexpr std::uint16_t kOld = d2xx::ft232r::kOldProductId;
    constexpr std::uint16_t kNew = d2xx::ft232r::kNewProductId;
    constexpr std::uint16_t kBcd = d2xx::ft232r::kBcdDevice;
    if (sealed(image)) return image;
    // 1. The old checksum over word 2 holding anything but the old id.
    const Image oldId = withWord(image, kId, kOld);
    if (word(image, kId) != kOld && controllers(oldId)) return oldId;
    // 2. The old checksum over the id pair torn as a whole.
    if (word(image, kRelease) != kBcd) {
        const Image oldPair = withWord(oldId, kRelease, kBcd);
        if (controllers(oldPair)) return oldPair;
        return std::nullopt;
    }
    // 3. The new checksum over the old id pair.
    if (word(image, kId) == kOld) {
        if (!controllers(withWord(image, kId, kNew))) return std::nullopt;
        Image before = image;
        d2xx::eeprom::sealChecksum(before);
        return before;
    }
    // 4. The new id pair and checksum, word 62 holding the new id: the true
    // word 62 is the one value the checksum holds with.
    if (word(image, kId) == kNew && word(image, kLastData) == kNew) {
        for (std::uint32_t value = 0; value <= 0xFFFF; ++value) {
            const Image upgraded = withWord(image, kLastData, static_cast<std::uint16_t>(value));
            if (!sealed(upgraded)) continue;
            if (!controllers(upgraded)) return std::nullopt;
            Image before = withWord(upgraded, kId, kOld);
            d2xx::eeprom::sealChecksum(before);
            return before;
        }
    }
    return std::nullopt;
}

}  // namespace fuzzing
