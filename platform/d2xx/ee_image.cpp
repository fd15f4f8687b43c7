#include "ee_image.h"

#include <algorithm>
#include <cstring>

#include "ee_layout.h"
#include "ee_strings.h"

// Mapping between the record and the FT232R image:
//  - Fields with no bytes on this chip (PnP, Rev4, the whole Rev5 group) read
//    as 0 and a changed value is ignored when programming. EndpointSize reads
//    byte 0x01 but the chip's endpoint size is fixed, so it is not written.
//  - The Rev4 group's IsoIn/IsoOut/USBVersionEnable/USBVersion and the two
//    flags both groups carry (pull-down in suspend, serial number enable) read
//    from the same bits. When programming, a changed R-group flag wins over
//    its Rev4 twin; otherwise a changed Rev4 flag is written.
//  - ManufacturerId has no bytes either: it reads as the first two characters
//    of the serial number and is ignored when programming.
//  - Only changed values are validated when patching (MaxPower up to 500 mA,
//    CBUS0..3 up to bit-bang read, CBUS4 up to the 6 MHz clock), so a chip
//    whose untouched fields are out of range can still be patched.
//  - When a string changes, the string area is laid afresh from 0x18 and
//    zero-filled behind the serial number; whatever the vendor tools left
//    there goes. Unchanged strings keep their bytes exactly, including
//    characters the 8-bit API could only show as '?'.
//  - A descriptor must lie in 0x18..0x7D (bit 7 of its offset byte is
//    accepted either way), have an even length of at least 2 that matches its
//    bLength, and type 3; anything else is a failed read.

namespace d2xx::eeprom {
namespace {

using namespace layout;

constexpr DWORD kSignature1 = 0x00000000;
constexpr DWORD kSignature2 = 0xFFFFFFFF;
constexpr DWORD kRecordVersion = 2;  // the record version that introduced the FT232R group

// The image's words, little-endian; `at` is a byte offset.
std::uint16_t wordAt(const Image& image, std::size_t at) {
    return static_cast<std::uint16_t>(image[at] | (image[at + 1] << 8));
}

void putWord(Image& image, std::size_t at, std::uint16_t value) {
    image[at] = static_cast<std::uint8_t>(value & 0xFF);
    image[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The image's checksum as far as word `upTo` (exclusive): the value the
// fold holds before word `upTo` goes in.
std::uint16_t checksumBefore(const Image& image, std::size_t upTo) {
    std::uint16_t value = kChecksumSeed;
    for (std::size_t index = 0; index < upTo; ++index) {
        value ^= wordAt(image, 2 * index);
        value = static_cast<std::uint16_t>((value << 1) | (value >> 15));
    }
    return value;
}

// The record map: where each field of the record lives in the image.
// decode() reads every field through these tables and patchFields() writes
// each changed one through them, so a field's bits are named once.
using Record = FT_PROGRAM_DATA;

// A one-bit flag (a UCHAR of the record; SelfPowered and RemoteWakeup are
// WORDs). A flag both record groups carry (the R group's and its Rev4 twin)
// reads into both; a patch takes the R-group value if it changed, else the
// twin's.
template <typename T>
struct FlagField {
    T Record::*field;
    std::size_t byte;
    std::uint8_t mask;
    T Record::*rev4Twin = nullptr;
};
constexpr FlagField<WORD> kWordFlagFields[] = {
    {&Record::SelfPowered, kAttributes, kSelfPowered},
    {&Record::RemoteWakeup, kAttributes, kRemoteWakeup},
};
constexpr FlagField<UCHAR> kFlagFields[] = {
    {&Record::UseExtOsc, kChipFlags, kExternalOscillator},
    {&Record::HighDriveIOs, kChipFlags, kHighDriveIOs},
    {&Record::RIsD2XX, kChipFlags, kDriverD2xx},
    {&Record::IsoIn, kChipOptions, kIsoIn},
    {&Record::IsoOut, kChipOptions, kIsoOut},
    {&Record::PullDownEnableR, kChipOptions, kPullDownInSuspend, &Record::PullDownEnable},
    {&Record::SerNumEnableR, kChipOptions, kSerialNumberEnable, &Record::SerNumEnable},
    {&Record::USBVersionEnable, kChipOptions, kUsbVersionEnable},
    {&Record::InvertTXD, kInvert, kInvertTxd},
    {&Record::InvertRXD, kInvert, kInvertRxd},
    {&Record::InvertRTS, kInvert, kInvertRts},
    {&Record::InvertCTS, kInvert, kInvertCts},
    {&Record::InvertDTR, kInvert, kInvertDtr},
    {&Record::InvertDSR, kInvert, kInvertDsr},
    {&Record::InvertDCD, kInvert, kInvertDcd},
    {&Record::InvertRI, kInvert, kInvertRi},
};

template <typename T, std::size_t N>
void decodeFlags(const Image& image, const FlagField<T> (&fields)[N], Record& d) {
    for (const FlagField<T>& f : fields) {
        d.*f.field = (image[f.byte] & f.mask) != 0 ? 1 : 0;
        if (f.rev4Twin != nullptr) d.*f.rev4Twin = d.*f.field;
    }
}

template <typename T, std::size_t N>
void patchFlags(const FlagField<T> (&fields)[N], const Record& base, const Record& wanted,
                Image& image) {
    for (const FlagField<T>& f : fields) {
        const bool was = base.*f.field != 0;
        bool now = wanted.*f.field != 0;
        if (f.rev4Twin != nullptr && now == was) now = wanted.*f.rev4Twin != 0;
        if (now == was) continue;
        image[f.byte] =
            static_cast<std::uint8_t>(now ? image[f.byte] | f.mask : image[f.byte] & ~f.mask);
    }
}

// A 16-bit field, little-endian.
struct WordField {
    WORD Record::*field;
    std::size_t at;
};
constexpr WordField kWordFields[] = {
    {&Record::VendorId, kVendorId},
    {&Record::ProductId, kProductId},
    {&Record::USBVersion, kUsbVersion},
};

// A CBUS pin's function: a nibble, up to the last function the pin has.
struct NibbleField {
    UCHAR Record::*field;
    std::size_t byte;
    unsigned shift;
    UCHAR limit;
};
constexpr NibbleField kNibbleFields[] = {
    {&Record::Cbus0, kCbus01, kLowNibble, kCbusMaxFunction},
    {&Record::Cbus1, kCbus01, kHighNibble, kCbusMaxFunction},
    {&Record::Cbus2, kCbus23, kLowNibble, kCbusMaxFunction},
    {&Record::Cbus3, kCbus23, kHighNibble, kCbusMaxFunction},
    {&Record::Cbus4, kCbus4, kLowNibble, kCbus4MaxFunction},
};

// A byte in units of the record's, up to a limit in the record's units.
struct ScaledField {
    WORD Record::*field;
    std::size_t byte;
    unsigned unit;
    unsigned limit;
};
constexpr ScaledField kScaledFields[] = {
    {&Record::MaxPower, kMaxPower, kMilliampsPerUnit, kMaxPowerLimit},
};

void decodeFields(const Image& image, Record& d) {
    decodeFlags(image, kWordFlagFields, d);
    decodeFlags(image, kFlagFields, d);
    for (const WordField& f : kWordFields) d.*f.field = wordAt(image, f.at);
    for (const NibbleField& f : kNibbleFields) {
        d.*f.field = static_cast<UCHAR>((image[f.byte] >> f.shift) & 0x0F);
    }
    for (const ScaledField& f : kScaledFields) {
        d.*f.field = static_cast<WORD>(image[f.byte] * f.unit);
    }
    // Read, never written: the chip's endpoint size is fixed.
    d.EndpointSize = image[kEndpointSize];
}

// Patch every non-string field that differs between `base` and `wanted`;
// only a changed value is checked against its limit.
FT_STATUS patchFields(const Record& base, const Record& wanted, Image& image) {
    patchFlags(kWordFlagFields, base, wanted, image);
    patchFlags(kFlagFields, base, wanted, image);
    for (const WordField& f : kWordFields) {
        if (base.*f.field != wanted.*f.field) putWord(image, f.at, wanted.*f.field);
    }
    for (const NibbleField& f : kNibbleFields) {
        const UCHAR now = wanted.*f.field;
        if (base.*f.field == now) continue;
        if (now > f.limit) return FT_INVALID_PARAMETER;
        image[f.byte] =
            static_cast<std::uint8_t>((image[f.byte] & ~(0x0F << f.shift)) | (now << f.shift));
    }
    for (const ScaledField& f : kScaledFields) {
        const WORD now = wanted.*f.field;
        if (base.*f.field == now) continue;
        if (now > f.limit) return FT_INVALID_PARAMETER;
        image[f.byte] = static_cast<std::uint8_t>(now / f.unit);
    }
    return FT_OK;
}

bool isBlank(const Image& image) {
    return std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// The record's four string buffers: where each points, how large the
// driver's buffer is, and which of the strings it holds. Reading a record
// and filling one both walk this.
struct StringField {
    char* Record::*buffer;
    unsigned size;
    std::string Strings::*text;
};
constexpr StringField kStringFields[] = {
    {&Record::Manufacturer, FT_EE_MANUFACTURER_SIZE, &Strings::manufacturer},
    {&Record::ManufacturerId, FT_EE_MANUFACTURER_ID_SIZE, &Strings::manufacturerId},
    {&Record::Description, FT_EE_DESCRIPTION_SIZE, &Strings::description},
    {&Record::SerialNumber, FT_EE_SERIAL_NUMBER_SIZE, &Strings::serialNumber},
};

// The 8-bit strings behind the record's pointers, read no further than the
// driver's buffer sizes. False for a null pointer or a string that fills its
// whole buffer without a terminator.
bool readRecordStrings(const FT_PROGRAM_DATA& record, Strings& out) {
    for (const StringField& field : kStringFields) {
        const char* text = record.*field.buffer;
        if (text == nullptr) return false;
        const std::size_t length = strnlen(text, field.size);
        if (length >= field.size) return false;
        (out.*field.text).assign(text, length);
    }
    return true;
}

detail::StoredStrings stored(const Strings& strings) {
    return {strings.manufacturer, strings.description, strings.serialNumber};
}

FT_STATUS encode(const Image& base, const Decoded& baseDecoded, const FT_PROGRAM_DATA& wanted,
                 bool layAllStrings, Image& out) {
    if (wanted.Signature1 != kSignature1 || wanted.Signature2 != kSignature2) {
        return FT_INVALID_PARAMETER;
    }
    Strings strings;
    if (!readRecordStrings(wanted, strings)) return FT_INVALID_PARAMETER;

    Image image = base;
    if (const FT_STATUS status = patchFields(baseDecoded.data, wanted, image); status != FT_OK) {
        return status;
    }
    const detail::StoredStrings wantedStrings = stored(strings);
    if (layAllStrings || wantedStrings != stored(baseDecoded.strings)) {
        if (!detail::stringsFit(wantedStrings)) return FT_INVALID_PARAMETER;
        detail::layStrings(image, wantedStrings);
    }
    sealChecksum(image);
    out = image;
    return FT_OK;
}

// The starting point of a fresh image: the FT232R's fixed bytes set, every
// record field zero.
void freshBase(Image& image, Decoded& decoded) {
    image.fill(0);
    image[kEndpointSize] = kFixedEndpointSize;
    putWord(image, kBcdDevice, ft232r::kBcdDevice);
    image[kAttributes] = kAttributesReserved;
    decoded = Decoded{};
    decoded.data.EndpointSize = kFixedEndpointSize;
}

}  // namespace

std::uint16_t word(const Image& image, std::size_t index) { return wordAt(image, 2 * index); }

void setWord(Image& image, std::size_t index, std::uint16_t value) {
    putWord(image, 2 * index, value);
}

std::uint16_t checksum(const Image& image) { return checksumBefore(image, kWordCount - 1); }

void sealChecksum(Image& image) { putWord(image, kChecksumOffset, checksum(image)); }

FT_STATUS decode(const Image& image, Decoded& out) {
    if (isBlank(image)) return FT_EEPROM_NOT_PROGRAMMED;
    if (checksum(image) != wordAt(image, kChecksumOffset)) return FT_EEPROM_READ_FAILED;

    const auto manufacturer = detail::readStringDescriptor(image, kManufacturerRef);
    const auto description = detail::readStringDescriptor(image, kDescriptionRef);
    const auto serialNumber = detail::readStringDescriptor(image, kSerialNumberRef);
    if (!manufacturer || !description || !serialNumber) return FT_EEPROM_READ_FAILED;

    Decoded decoded;
    FT_PROGRAM_DATA& d = decoded.data;
    d.Signature1 = kSignature1;
    d.Signature2 = kSignature2;
    d.Version = kRecordVersion;
    decodeFields(image, d);

    decoded.strings.manufacturer = *manufacturer;
    decoded.strings.description = *description;
    decoded.strings.serialNumber = *serialNumber;
    decoded.strings.manufacturerId = serialNumber->substr(0, 2);
    out = std::move(decoded);
    return FT_OK;
}

FT_STATUS fillRecord(const Decoded& decoded, FT_PROGRAM_DATA& record) {
    for (const StringField& field : kStringFields) {
        if (record.*field.buffer == nullptr) return FT_INVALID_PARAMETER;
        if ((decoded.strings.*field.text).size() >= field.size) return FT_EEPROM_READ_FAILED;
    }

    FT_PROGRAM_DATA filled = decoded.data;
    filled.Signature1 = record.Signature1;
    filled.Signature2 = record.Signature2;
    filled.Version = record.Version;
    for (const StringField& field : kStringFields) filled.*field.buffer = record.*field.buffer;
    record = filled;
    for (const StringField& field : kStringFields) {
        const std::string& text = decoded.strings.*field.text;
        std::memcpy(record.*field.buffer, text.c_str(), text.size() + 1);
    }
    return FT_OK;
}

bool hasValidHeader(const FT_PROGRAM_DATA* record) {
    return record != nullptr && record->Signature1 == kSignature1 &&
           record->Signature2 == kSignature2;
}

// An upgrade writes the id pair (words 2-3) first and the checksum pair
// (words 62-63) once the id pair is confirmed (ee_program.cpp). A write
// lost, or cut off mid-cell by an unplug, leaves the chip in one of these
// states, each with a wrong checksum; each names the image it vouches for,
// the controller before the upgrade, and the next upgrade writes the pair
// that is off:
//  1. the old checksum, word 2 holding the new id or anything else (torn,
//     or a stale latch committed by its odd partner): the checksum holds
//     with 0xD4C0 in word 2;
//  2. the old checksum, the id pair torn as a whole (word 3 not the
//     FT232R's 0x0600 either): it holds with 0xD4C0 and 0x0600 there;
//  3. the new checksum over the old id pair (the id pair's commit lost in
//     the cell while the chip confirmed it, then the checksum pair landed):
//     it holds with 0x6001 in word 2;
//  4. the new id pair and the new checksum, and word 62 holding the new id
//     (both writes of word 62 lost: its odd partner committed what the
//     chip's latch last held, the id pair's even word): the true word 62 is
//     the one value for which the checksum holds (the checksum's last step
//     xors word 62 in and rotates, so it can be undone), which restores any
//     data there exactly. A word 62 erased rather than stale is not taken:
//     a tear of word 62 under the old checksum leaves the same bytes, and
//     the two readings would restore different words.
// Every state also needs the image it vouches for to be one of the
// controllers' (FTDI's vendor id and the controllers' serial number,
// isControllerImage): no other maker's device is ever finished.
//
// Nothing else is recognised from the chip alone. With word 63 torn
// nothing on the chip vouches for the image; only a copy kept off the chip
// while the write was in flight can.
//
// The odds of taking damage for an upgrade cut short: for an image of one
// of the controllers damaged in place outside words 2-3 and 62, with a
// checksum word that then holds by chance, each of states 1 to 3 fixes
// the one checksum the image must have, so 3 in 65536 such images pass;
// state 4 needs word 62 to hold 0x6001 as well. An image of another maker
// passes only if it carries FTDI's vendor id and the controllers' serial
// number. What the rule forgives on purpose is damage confined to the
// words the upgrade rewrites: the upgrade then ends exactly as on an
// undamaged chip.
namespace {

using ft232r::kNewProductId;
using ft232r::kOldProductId;

constexpr std::size_t kIdWord = kProductId / 2;
constexpr std::size_t kReleaseWord = kBcdDevice / 2;
constexpr std::size_t kLastDataWord = kWordCount - 2;  // 62, the checksum pair's even word

// The image a state vouches for, if it decodes and is one of the
// controllers'.
std::optional<Image> ifOurs(const Image& candidate) {
    Decoded decoded;
    if (decode(candidate, decoded) != FT_OK || !isControllerImage(decoded)) return std::nullopt;
    return candidate;
}

}  // namespace

bool isControllerImage(const Decoded& decoded) {
    return decoded.data.VendorId == ft232r::kVendorId &&
           decoded.strings.serialNumber == ft232r::kControllerSerialNumber;
}

std::optional<Image> imageBeforeInterruptedUpgrade(const Image& image) {
    if (checksum(image) == wordAt(image, kChecksumOffset)) return std::nullopt;
    const std::uint16_t id = word(image, kIdWord);
    const std::uint16_t release = word(image, kReleaseWord);

    Image before = image;
    setWord(before, kIdWord, kOldProductId);
    if (id != kOldProductId) {
        if (auto vouched = ifOurs(before)) return vouched;  // 1
    }
    if (release != ft232r::kBcdDevice) {
        setWord(before, kReleaseWord, ft232r::kBcdDevice);
        return ifOurs(before);  // 2
    }
    if (id == kOldProductId) {
        Image upgraded = image;
        setWord(upgraded, kIdWord, kNewProductId);
        if (checksum(upgraded) != wordAt(image, kChecksumOffset) || !ifOurs(upgraded)) {
            return std::nullopt;
        }
        sealChecksum(before);
        return before;  // 3
    }
    if (id == kNewProductId && word(image, kLastDataWord) == kNewProductId) {
        Image upgraded = image;
        const std::uint16_t sealed = wordAt(image, kChecksumOffset);
        const auto unrotated = static_cast<std::uint16_t>((sealed >> 1) | (sealed << 15));
        setWord(upgraded, kLastDataWord,
                static_cast<std::uint16_t>(unrotated ^ checksumBefore(image, kLastDataWord)));
        if (!ifOurs(upgraded)) return std::nullopt;
        before = upgraded;
        setWord(before, kIdWord, kOldProductId);
        sealChecksum(before);
        return before;  // 4
    }
    return std::nullopt;
}

// The copy is what the chip was to hold; the controller before the upgrade
// is the same image with the old id, sealed. Every word outside the pairs
// where the two differ (the id pair and the checksum pair) is one the
// upgrade never wrote, and must be on the chip exactly as in the copy; the
// words inside them may hold anything a lost or torn write leaves, in both
// pairs at once (a chip that holds an odd word back commits it with the
// next pair's even word). The next upgrade writes both pairs as the copy
// has them.
std::optional<Image> imageBeforeCopiedUpgrade(const Image& image, const Image& copy) {
    if (checksum(image) == wordAt(image, kChecksumOffset)) return std::nullopt;
    Decoded upgraded;
    if (decode(copy, upgraded) != FT_OK || !isControllerImage(upgraded) ||
        upgraded.data.ProductId != kNewProductId) {
        return std::nullopt;
    }
    Image before = copy;
    setWord(before, kIdWord, kOldProductId);
    sealChecksum(before);
    for (std::size_t pair = 0; pair < kWordCount; pair += 2) {
        const bool written = word(before, pair) != word(copy, pair) ||
                             word(before, pair + 1) != word(copy, pair + 1);
        if (written) continue;
        if (word(image, pair) != word(copy, pair) ||
            word(image, pair + 1) != word(copy, pair + 1)) {
            return std::nullopt;
        }
    }
    return before;
}

FT_STATUS makeGoodRead(const Image& image, std::optional<GoodRead>& good, Copies copies) {
    good.reset();
    GoodRead read{image, {}, image};
    FT_STATUS status = decode(read.image, read.decoded);
    if (status == FT_EEPROM_READ_FAILED) {
        std::optional<Image> before = imageBeforeInterruptedUpgrade(image);
        for (std::size_t i = 0; !before && i < copies.size(); ++i) {
            before = imageBeforeCopiedUpgrade(image, copies[i]);
            read.vouchedByCopy = before.has_value();
        }
        if (before) {
            read.image = *before;
            status = decode(read.image, read.decoded);
        }
    }
    if (status != FT_OK) return status;
    good = std::move(read);
    return FT_OK;
}

bool isInterruptedUpgradeOf(const Image& image, const std::string& serialNumber, Copies copies) {
    std::optional<GoodRead> good;
    return makeGoodRead(image, good, copies) == FT_OK && good->image != good->onChip &&
           good->decoded.strings.serialNumber == serialNumber;
}

FT_STATUS acceptRead(const Image& image, FT_PROGRAM_DATA& record, std::optional<GoodRead>& good,
                     Copies copies) {
    std::optional<GoodRead> read;
    if (const FT_STATUS status = makeGoodRead(image, read, copies); status != FT_OK) return status;
    if (const FT_STATUS status = fillRecord(read->decoded, record); status != FT_OK) return status;
    good = std::move(read);
    return FT_OK;
}

FT_STATUS encodePatch(const Image& base, const Decoded& baseDecoded, const FT_PROGRAM_DATA& wanted,
                      Image& out) {
    return encode(base, baseDecoded, wanted, false, out);
}

FT_STATUS encodeFresh(const FT_PROGRAM_DATA& record, Image& out) {
    Image base;
    Decoded baseDecoded;
    freshBase(base, baseDecoded);
    return encode(base, baseDecoded, record, true, out);
}

}  // namespace d2xx::eeprom
