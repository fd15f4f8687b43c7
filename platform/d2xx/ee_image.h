// The FT232R's 128-byte internal EEPROM image: decoding it into the driver's
// record, and patching a changed record back into the image it came from.
// Used by the driver core and the layers above it; pure functions, no I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "d2xx.h"
#include "ee_bytes.h"
#include "ft232r.h"

namespace d2xx::eeprom {

// The four strings of a record, as 8-bit Windows-1252 text (the driver API's
// side). ManufacturerId is not stored on the FT232R: it is the first two
// characters of the serial number, as the vendor driver reports it.
struct Strings {
    std::string manufacturer;
    std::string manufacturerId;
    std::string description;
    std::string serialNumber;
};

// A decoded image: every field of the record (string pointers left null)
// plus its strings.
struct Decoded {
    FT_PROGRAM_DATA data{};
    Strings strings;
};

// Checksum of words 0..62: seed 0xAAAA; per little-endian word, xor it in,
// then rotate left by one bit. The result belongs in word 63.
std::uint16_t checksum(const Image& image);

// Store checksum(image) in word 63.
void sealChecksum(Image& image);

// FT_OK, or FT_EEPROM_NOT_PROGRAMMED for a blank (all 0xFF) image,
// FT_EEPROM_READ_FAILED for a bad checksum or string descriptors that do not
// lie inside the image. On failure `out` is left untouched.
FT_STATUS decode(const Image& image, Decoded& out);

// Copy a decoded record into the caller's record: every field but the
// header and the string pointers, and the strings into the caller's buffers
// (FT_EE_*_SIZE bytes each, NUL-terminated). A string that does not fit its
// buffer fails with FT_EEPROM_READ_FAILED and nothing is copied, so a
// truncated string can never be programmed back as if it had been read.
FT_STATUS fillRecord(const Decoded& decoded, FT_PROGRAM_DATA& record);

// The record header every caller must set: Signature1 0, Signature2 all ones.
bool hasValidHeader(const FT_PROGRAM_DATA* record);

// The one change this driver makes in two steps that a read must be able
// to recognise half done: the controller upgrade's product id,
// ft232r::kOldProductId to ft232r::kNewProductId. Its id pair (words 2-3)
// is written before its checksum pair (words 62-63), so a write lost or cut
// off between them leaves one of a few states with a wrong checksum
// (ee_image.cpp lists them).

// Whether a decoded image is one of the controllers': FTDI's vendor id and
// the controllers' serial number (ft232r.h). Only such an image is ever
// taken for an upgrade of ours cut short.
bool isControllerImage(const Decoded& decoded);

// If `image` (its checksum wrong) is a state an upgrade of one of the
// controllers leaves when it is cut short: the image the checksum vouches
// for, the controller before the upgrade. Otherwise nothing. See
// ee_image.cpp for the states, and the odds of taking damage for one.
std::optional<Image> imageBeforeInterruptedUpgrade(const Image& image);

// Copies of the images upgrades were writing, kept off the chip while
// their writes were in flight (write_copies.h): each the image the chip was
// to hold when done.
using Copies = std::span<const Image>;

// If `image` (its checksum wrong) is what an upgrade to `copy` leaves when
// it is cut short at any point of its writes, so that nothing on the chip
// vouches for it (the checksum pair torn, say): the controller before that
// upgrade. That is: `copy` is an upgraded image of one of the controllers,
// and `image` holds exactly what `copy` holds in every word outside the two
// pairs the upgrade writes. Otherwise nothing.
std::optional<Image> imageBeforeCopiedUpgrade(const Image& image, const Image& copy);

// Whether `image` is an upgrade of ours cut short, as the chip shows it
// (imageBeforeInterruptedUpgrade) or one of `copies` vouches for it
// (imageBeforeCopiedUpgrade), on a chip whose serial number is
// `serialNumber`. Its checksum being wrong, such a chip enumerates with the
// FT232R's built-in strings and no serial number; this is how an open by
// serial number, or a listing, can still tell it is ours.
bool isInterruptedUpgradeOf(const Image& image, const std::string& serialNumber,
                            Copies copies = {});

// A read the driver programs from: the image the record decodes from and
// its decoding, the base the next program call patches; and the image the
// chip actually holds, from which the writes are planned and to which a
// failed change is undone. The two differ only for an interrupted upgrade.
struct GoodRead {
    Image image{};
    Decoded decoded;
    Image onChip{};
    // Only a copy kept off the chip vouched for `image`.
    bool vouchedByCopy = false;
};

// Decode an image into a good read; on failure `good` is empty and the
// status says why (as decode). An interrupted upgrade reads as the image
// its checksum vouches for, or else a copy does; any other bad checksum
// fails.
FT_STATUS makeGoodRead(const Image& image, std::optional<GoodRead>& good, Copies copies = {});

// Decode an image just read from a chip into the caller's record (decode,
// then fillRecord). On success `good` holds the read; on failure it is
// empty and the record is left as it was.
FT_STATUS acceptRead(const Image& image, FT_PROGRAM_DATA& record, std::optional<GoodRead>& good,
                     Copies copies = {});

// Build the image to program: `base` is the image of the last good read and
// `baseDecoded` its decoding. Only the bytes of fields whose value differs
// from `baseDecoded` change; the strings are re-laid only if one changed;
// the checksum is recomputed. FT_INVALID_PARAMETER for a wrong header, a
// null string pointer or strings that do not fit the chip.
FT_STATUS encodePatch(const Image& base, const Decoded& baseDecoded, const FT_PROGRAM_DATA& wanted,
                      Image& out);

// Lay out a fresh image from a record, for building chips in tests and the
// demo. Same validation as encodePatch.
FT_STATUS encodeFresh(const FT_PROGRAM_DATA& record, Image& out);

}  // namespace d2xx::eeprom
