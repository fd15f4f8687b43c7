// The FT232R image codec on any 128 bytes: as they are, with the checksum
// sealed, and as an upgrade cut short (0x6001, or the bytes' own words 2-3
// as a torn write would leave them, under the checksum of the image with
// 0xD4C0 and 0x0600 there). Bytes after the image drive the changes made to
// the record before patching.
//
// What must hold, or the input aborts:
//  - decoding fails only as "not programmed" (all 0xFF) or "read failed",
//    and a failed read hands nothing on;
//  - the one bad checksum a read accepts is that of an upgrade cut short
//    between its id and checksum writes (word 2 anything but 0xD4C0 under
//    the checksum of the image with 0xD4C0 there, or words 2-3 anything but
//    0xD4C0 and 0x0600 under the checksum of the image with those), read
//    exactly as that image would be;
//  - for an image that reads, the unchanged record patches back to the
//    identical image, and a record with only ProductId changed patches to
//    an image that differs in bytes 4-5 and 126-127 alone;
//  - any record the patcher accepts gives an image that decodes again, to
//    the strings asked for, without touching the bytes no field owns or,
//    when no string changed, the string area;
//  - the same for a fresh image laid from the record.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "cut_short_oracle.h"
#include "d2xx.h"
#include "ee_image.h"
#include "finding.h"

namespace {

namespace eeprom = d2xx::eeprom;
using eeprom::Image;

void require(bool holds, const char* what) {
    if (!holds) finding("codec", what);
}

class Tail {
public:
    Tail(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t u16() {
        const std::uint8_t low = u8();
        return static_cast<std::uint16_t>(low | (u8() << 8));
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A record with the caller's buffers, as the access unit lays it out.
struct Record {
    char manufacturer[FT_EE_MANUFACTURER_SIZE] = {};
    char manufacturerId[FT_EE_MANUFACTURER_ID_SIZE] = {};
    char description[FT_EE_DESCRIPTION_SIZE] = {};
    char serialNumber[FT_EE_SERIAL_NUMBER_SIZE] = {};
    FT_PROGRAM_DATA data{};

    Record() {
        data.Signature1 = 0x00000000;
        data.Signature2 = 0xFFFFFFFF;
        point();
    }
    Record(const Record& other) : data(other.data) {
        std::memcpy(manufacturer, other.manufacturer, sizeof manufacturer);
        std::memcpy(manufacturerId, other.manufacturerId, sizeof manufacturerId);
        std::memcpy(description, other.description, sizeof description);
        std::memcpy(serialNumber, other.serialNumber, sizeof serialNumber);
        point();
    }
    Record& operator=(const Record&) = delete;

    void point() {
        data.Manufacturer = manufacturer;
        data.ManufacturerId = manufacturerId;
        data.Description = description;
        data.SerialNumber = serialNumber;
    }
};

// Record fields a caller may change, numeric ones by member pointer.
constexpr WORD FT_PROGRAM_DATA::*kWordFields[] = {
    &FT_PROGRAM_DATA::VendorId,   &FT_PROGRAM_DATA::ProductId,   &FT_PROGRAM_DATA::MaxPower,
    &FT_PROGRAM_DATA::PnP,        &FT_PROGRAM_DATA::SelfPowered, &FT_PROGRAM_DATA::RemoteWakeup,
    &FT_PROGRAM_DATA::USBVersion, &FT_PROGRAM_DATA::USBVersion5,
};
constexpr UCHAR FT_PROGRAM_DATA::*kByteFields[] = {
    &FT_PROGRAM_DATA::Rev4,           &FT_PROGRAM_DATA::IsoIn,
    &FT_PROGRAM_DATA::IsoOut,         &FT_PROGRAM_DATA::PullDownEnable,
    &FT_PROGRAM_DATA::SerNumEnable,   &FT_PROGRAM_DATA::USBVersionEnable,
    &FT_PROGRAM_DATA::Rev5,           &FT_PROGRAM_DATA::IsoInA,
    &FT_PROGRAM_DATA::IsoInB,         &FT_PROGRAM_DATA::IsoOutA,
    &FT_PROGRAM_DATA::IsoOutB,        &FT_PROGRAM_DATA::PullDownEnable5,
    &FT_PROGRAM_DATA::SerNumEnable5,  &FT_PROGRAM_DATA::USBVersionEnable5,
    &FT_PROGRAM_DATA::AIsHighCurrent, &FT_PROGRAM_DATA::BIsHighCurrent,
    &FT_PROGRAM_DATA::IFAIsFifo,      &FT_PROGRAM_DATA::IFAIsFifoTar,
    &FT_PROGRAM_DATA::IFAIsFastSer,   &FT_PROGRAM_DATA::AIsVCP,
    &FT_PROGRAM_DATA::IFBIsFifo,      &FT_PROGRAM_DATA::IFBIsFifoTar,
    &FT_PROGRAM_DATA::IFBIsFastSer,   &FT_PROGRAM_DATA::BIsVCP,
    &FT_PROGRAM_DATA::UseExtOsc,      &FT_PROGRAM_DATA::HighDriveIOs,
    &FT_PROGRAM_DATA::EndpointSize,   &FT_PROGRAM_DATA::PullDownEnableR,
    &FT_PROGRAM_DATA::SerNumEnableR,  &FT_PROGRAM_DATA::InvertTXD,
    &FT_PROGRAM_DATA::InvertRXD,      &FT_PROGRAM_DATA::InvertRTS,
    &FT_PROGRAM_DATA::InvertCTS,      &FT_PROGRAM_DATA::InvertDTR,
    &FT_PROGRAM_DATA::InvertDSR,      &FT_PROGRAM_DATA::InvertDCD,
    &FT_PROGRAM_DATA::InvertRI,       &FT_PROGRAM_DATA::Cbus0,
    &FT_PROGRAM_DATA::Cbus1,          &FT_PROGRAM_DATA::Cbus2,
    &FT_PROGRAM_DATA::Cbus3,          &FT_PROGRAM_DATA::Cbus4,
    &FT_PROGRAM_DATA::RIsD2XX,
};
constexpr std::size_t kWordFieldCount = std::size(kWordFields);
constexpr std::size_t kFieldCount = kWordFieldCount + std::size(kByteFields);

// Change fields and strings of `record` as the tail says; true if a string
// may have changed.
bool changeRecord(Record& record, Tail& tail) {
    const unsigned fieldChanges = tail.u8() % 8;
    for (unsigned i = 0; i < fieldChanges; ++i) {
        const std::size_t field = tail.u8() % kFieldCount;
        const std::uint16_t value = tail.u16();
        if (field < kWordFieldCount) {
            record.data.*kWordFields[field] = value;
        } else {
            record.data.*kByteFields[field - kWordFieldCount] = static_cast<UCHAR>(value);
        }
    }
    const std::uint8_t stringChange = tail.u8();
    if ((stringChange & 0x80) == 0) return false;
    const std::pair<char*, std::size_t> buffers[] = {
        {record.manufacturer, sizeof record.manufacturer},
        {record.manufacturerId, sizeof record.manufacturerId},
        {record.description, sizeof record.description},
        {record.serialNumber, sizeof record.serialNumber},
    };
    const auto [buffer, size] = buffers[stringChange % 4];
    // Up to the whole buffer, so that an unterminated string is tried too.
    const std::size_t length = std::min<std::size_t>(tail.u8(), size);
    std::memset(buffer, 0, size);
    for (std::size_t i = 0; i < length; ++i) buffer[i] = static_cast<char>(tail.u8());
    return true;
}

std::vector<std::size_t> differingBytes(const Image& a, const Image& b) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) at.push_back(i);
    }
    return at;
}

// The strings an image made from `record` must decode to.
void requireStrings(const eeprom::Decoded& decoded, const Record& record) {
    require(decoded.strings.manufacturer == record.manufacturer &&
                decoded.strings.description == record.description &&
                decoded.strings.serialNumber == record.serialNumber,
            "the image does not decode to the strings it was made from");
}

void checkPatched(const Image& base, const Image& patched, const Record& wanted,
                  bool stringsMayChange) {
    eeprom::Decoded again;
    require(eeprom::decode(patched, again) == FT_OK, "a patched image does not decode");
    requireStrings(again, wanted);
    require(again.data.VendorId == wanted.data.VendorId &&
                again.data.ProductId == wanted.data.ProductId &&
                again.data.USBVersion == wanted.data.USBVersion,
            "a patched word field does not read back");
    // Bytes no record field owns: the FT245R flag, the fixed endpoint size,
    // bcdDevice, and the byte after CBUS4.
    require((patched[0x00] & 0x01) == (base[0x00] & 0x01) && patched[0x01] == base[0x01] &&
                patched[0x06] == base[0x06] && patched[0x07] == base[0x07] &&
                patched[0x17] == base[0x17],
            "a patch touched bytes no field owns");
    if (!stringsMayChange) {
        require(std::equal(base.begin() + 0x0E, base.begin() + 0x14, patched.begin() + 0x0E) &&
                    std::equal(base.begin() + 0x18, base.begin() + 0x7E, patched.begin() + 0x18),
                "a patch without string changes touched the strings");
    }
}

void checkPatches(const Image& image, const eeprom::GoodRead& good, const Record& record,
                  Tail tail) {
    Image out{};
    require(eeprom::encodePatch(image, good.decoded, record.data, out) == FT_OK,
            "the unchanged record was refused");
    require(out == image, "the unchanged record did not patch back to the identical image");

    Record upgraded(record);
    WORD productId = tail.u16();
    if (productId == record.data.ProductId) productId = static_cast<WORD>(productId + 1);
    upgraded.data.ProductId = productId;
    require(eeprom::encodePatch(image, good.decoded, upgraded.data, out) == FT_OK,
            "a product id change was refused");
    for (const std::size_t at : differingBytes(image, out)) {
        require(at == 4 || at == 5 || at == 126 || at == 127,
                "a product id change touched more than its bytes and the checksum");
    }
    require(eeprom::word(out, 2) == productId, "the product id bytes do not hold the new id");
    checkPatched(image, out, upgraded, false);

    Record changed(record);
    const bool stringsMayChange = changeRecord(changed, tail);
    const FT_STATUS patched = eeprom::encodePatch(image, good.decoded, changed.data, out);
    if (patched == FT_OK) {
        checkPatched(image, out, changed, stringsMayChange);
    } else {
        require(patched == FT_INVALID_PARAMETER, "a patch failed with an unexpected status");
    }
    const FT_STATUS fresh = eeprom::encodeFresh(changed.data, out);
    if (fresh == FT_OK) {
        eeprom::Decoded again;
        require(eeprom::decode(out, again) == FT_OK, "a fresh image does not decode");
        requireStrings(again, changed);
    } else {
        require(fresh == FT_INVALID_PARAMETER, "a fresh image failed with an unexpected status");
    }
}

void checkImage(const Image& image, Tail tail) {
    eeprom::Decoded decoded;
    const FT_STATUS status = eeprom::decode(image, decoded);
    const bool blank = std::all_of(image.begin(), image.end(), [](auto b) { return b == 0xFF; });
    Record record;
    std::optional<eeprom::GoodRead> good;
    const FT_STATUS accepted = eeprom::acceptRead(image, record.data, good);
    if (status != FT_OK) {
        require(status == (blank ? FT_EEPROM_NOT_PROGRAMMED : FT_EEPROM_READ_FAILED),
                "decode failed with an unexpected status");
        // What the read must stand for: an upgrade of ours cut short reads
        // exactly as the image before it would; nothing else does.
        const auto before = fuzzing::standsFor(image);
        if (before) {
            // Read exactly as the image before it would be.
            Record ofBefore;
            std::optional<eeprom::GoodRead> goodBefore;
            const FT_STATUS expected = eeprom::acceptRead(*before, ofBefore.data, goodBefore);
            require(accepted == expected,
                    "an interrupted upgrade read other than the image before it");
            if (accepted != FT_OK) return;
            require(good && good->image == *before && good->onChip == image,
                    "an interrupted upgrade read as other than the image before it");
        } else {
            require(accepted == status && !good, "a failed decode was accepted as a read");
            return;
        }
    } else {
        require(!blank && eeprom::checksum(image) == eeprom::word(image, 63),
                "an image with a bad checksum decoded");
        if (accepted != FT_OK) {
            require(accepted == FT_EEPROM_READ_FAILED && !good, "a refused read left a good read");
            return;
        }
        require(good && good->image == image && good->onChip == image,
                "the good read is not the image read");
    }
    // Patches start from the image the read stands for.
    checkPatches(good->image, *good, record, tail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Image image{};
    std::copy_n(data, std::min(size, image.size()), image.begin());
    const std::size_t tailAt = std::min(size, image.size());
    const Tail tail(data + tailAt, size - tailAt);

    checkImage(image, tail);
    // Most random images fail the checksum; the same bytes sealed reach the
    // string and field decoding.
    eeprom::sealChecksum(image);
    checkImage(image, tail);
    // And the same bytes as an upgrade cut short between its two writes:
    // the new id, and the bytes' own words 2-3 as a torn pair.
    const Image torn = image;
    image[4] = 0xC0;
    image[5] = 0xD4;
    image[6] = 0x00;
    image[7] = 0x06;
    eeprom::sealChecksum(image);
    image[4] = 0x01;
    image[5] = 0x60;
    checkImage(image, tail);
    std::copy_n(torn.begin() + 4, 4, image.begin() + 4);
    checkImage(image, tail);
    return 0;
}
