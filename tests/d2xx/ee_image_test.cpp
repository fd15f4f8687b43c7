// The FT232R image codec: decoding hand-laid images, rejecting bad ones, and
// patching a changed record back into exactly the bytes it owns.
#include "ee_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "image_diff.h"
#include "record_buffers.h"
#include "test_images.h"

namespace {

using d2xx::eeprom::Decoded;
using d2xx::eeprom::Image;
using d2xx::testing::kFactoryDefault;
using d2xx::testing::kHandLaidController;
using d2xx::testing::RecordBuffers;
using d2xx::testing::withStrings;
using testsupport::ChangedBytes;
namespace eeprom = d2xx::eeprom;

std::vector<std::size_t> differingBytesBeforeChecksum(const Image& a, const Image& b) {
    auto at = ChangedBytes(a, b);
    std::erase_if(at, [](std::size_t i) { return i >= 126; });
    return at;
}

Decoded decoded(const Image& image) {
    Decoded out;
    EXPECT_EQ(eeprom::decode(image, out), FT_OK);
    return out;
}

TEST(Checksum, MatchesIndependentlyComputedValues) {
    EXPECT_EQ(eeprom::checksum(kHandLaidController), d2xx::testing::kHandLaidControllerChecksum);
    EXPECT_EQ(eeprom::checksum(kFactoryDefault), d2xx::testing::kFactoryDefaultChecksum);

    Image image = kHandLaidController;
    image[126] = image[127] = 0;
    eeprom::sealChecksum(image);
    EXPECT_EQ(image, kHandLaidController);
}

TEST(Decode, HandLaidControllerImage) {
    const Decoded d = decoded(kHandLaidController);
    const FT_PROGRAM_DATA& r = d.data;
    EXPECT_EQ(r.VendorId, 0x0403);
    EXPECT_EQ(r.ProductId, 0xD4C0);
    EXPECT_EQ(r.MaxPower, 90);
    EXPECT_EQ(r.SelfPowered, 0);
    EXPECT_EQ(r.RemoteWakeup, 1);
    EXPECT_EQ(r.HighDriveIOs, 1);
    EXPECT_EQ(r.UseExtOsc, 0);
    EXPECT_EQ(r.RIsD2XX, 0);
    EXPECT_EQ(r.EndpointSize, 0x40);
    EXPECT_EQ(r.IsoIn, 0);
    EXPECT_EQ(r.IsoOut, 0);
    EXPECT_EQ(r.PullDownEnable, 0);
    EXPECT_EQ(r.PullDownEnableR, 0);
    EXPECT_EQ(r.SerNumEnable, 1);
    EXPECT_EQ(r.SerNumEnableR, 1);
    EXPECT_EQ(r.USBVersionEnable, 1);
    EXPECT_EQ(r.USBVersion, 0x0200);
    const UCHAR inverts[] = {r.InvertTXD, r.InvertRXD, r.InvertRTS, r.InvertCTS,
                             r.InvertDTR, r.InvertDSR, r.InvertDCD, r.InvertRI};
    const UCHAR expectedInverts[] = {1, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(inverts[i], expectedInverts[i]) << "invert bit " << i;
    EXPECT_EQ(r.Cbus0, 0x03);
    EXPECT_EQ(r.Cbus1, 0x02);
    EXPECT_EQ(r.Cbus2, 0x00);
    EXPECT_EQ(r.Cbus3, 0x01);
    EXPECT_EQ(r.Cbus4, 0x05);
    // No bytes on this chip: fixed values.
    EXPECT_EQ(r.PnP, 0);
    EXPECT_EQ(r.Rev4, 0);
    EXPECT_EQ(r.Rev5, 0);
    EXPECT_EQ(d.strings.manufacturer, "Quorvex");
    EXPECT_EQ(d.strings.description, "USB Temperature Controller");
    EXPECT_EQ(d.strings.serialNumber, "Q1000001");
    EXPECT_EQ(d.strings.manufacturerId, "Q1");
}

TEST(Decode, FactoryDefaultImage) {
    const Decoded d = decoded(kFactoryDefault);
    EXPECT_EQ(d.data.ProductId, 0x6001);
    EXPECT_EQ(d.data.USBVersionEnable, 0);
    EXPECT_EQ(d.data.USBVersion, 0);
    EXPECT_EQ(d.data.HighDriveIOs, 0);
    EXPECT_EQ(d.strings.manufacturer, "FTDI");
    EXPECT_EQ(d.strings.description, "FT232R USB UART");
    EXPECT_EQ(d.strings.serialNumber, "A6RHGU7S");
}

TEST(EncodeFresh, RebuildsTheHandLaidImageFromItsRecord) {
    RecordBuffers record;
    ASSERT_EQ(eeprom::fillRecord(decoded(kHandLaidController), record.data), FT_OK);
    Image fresh{};
    ASSERT_EQ(eeprom::encodeFresh(record.data, fresh), FT_OK);
    EXPECT_EQ(ChangedBytes(fresh, kHandLaidController), std::vector<std::size_t>{});
}

struct BadImage {
    const char* name;
    std::function<void(Image&)> spoil;
    bool reseal;
    FT_STATUS expected;
};

TEST(Decode, RejectsBadImagesAndLeavesTheOutputAlone) {
    const BadImage cases[] = {
        {"blank", [](Image& i) { i.fill(0xFF); }, false, FT_EEPROM_NOT_PROGRAMMED},
        {"all zero", [](Image& i) { i.fill(0x00); }, false, FT_EEPROM_READ_FAILED},
        {"one flipped bit", [](Image& i) { i[4] ^= 0x01; }, false, FT_EEPROM_READ_FAILED},
        {"checksum word off by one", [](Image& i) { i[126] ^= 0x01; }, false,
         FT_EEPROM_READ_FAILED},
        {"serial overlapping the checksum",
         [](Image& i) {
             i[0x12] = 0x80 | 0x70;
             i[0x70] = 0x12;
             i[0x71] = 0x03;
         },
         true, FT_EEPROM_READ_FAILED},
        {"manufacturer inside the configuration words", [](Image& i) { i[0x0E] = 0x80 | 0x04; },
         true, FT_EEPROM_READ_FAILED},
        {"wrong descriptor type", [](Image& i) { i[0x19] = 0x02; }, true, FT_EEPROM_READ_FAILED},
        {"odd length",
         [](Image& i) {
             i[0x0F] = 0x0F;
             i[0x18] = 0x0F;
         },
         true, FT_EEPROM_READ_FAILED},
        {"length disagrees with bLength", [](Image& i) { i[0x18] = 0x0E; }, true,
         FT_EEPROM_READ_FAILED},
        {"zero length",
         [](Image& i) {
             i[0x13] = 0x00;
             i[0x5E] = 0x00;
         },
         true, FT_EEPROM_READ_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = kHandLaidController;
        c.spoil(image);
        if (c.reseal) eeprom::sealChecksum(image);
        Decoded out;
        out.data.ProductId = 0x1234;
        out.strings.description = "untouched";
        EXPECT_EQ(eeprom::decode(image, out), c.expected);
        EXPECT_EQ(out.data.ProductId, 0x1234);
        EXPECT_EQ(out.strings.description, "untouched");
    }
}

TEST(Decode, OffsetWithoutItsMarkerBitStillLocatesTheString) {
    Image image = kHandLaidController;
    image[0x10] &= 0x7F;
    eeprom::sealChecksum(image);
    EXPECT_EQ(decoded(image).strings.description, "USB Temperature Controller");
}

TEST(Decode, CharactersOutsideWindows1252ReadAsQuestionMarks) {
    const Image image = withStrings(kHandLaidController, u"Quorvex",
                                    u"Regler \u4E2D \U0001F600 \u20AC\u00E9 \xD800x",
                                    std::u16string(u"Q1\u0000", 3));
    const Decoded d = decoded(image);
    EXPECT_EQ(d.strings.description, "Regler ? ? \x80\xE9 ?x");
    EXPECT_EQ(d.strings.serialNumber, "Q1?");
}

TEST(FillRecord, CopiesFieldsAndStringsButKeepsHeaderAndPointers) {
    RecordBuffers record;
    record.data.Version = 7;
    RecordBuffers::put(record.description, std::string(63, 'x'));
    ASSERT_EQ(eeprom::fillRecord(decoded(kHandLaidController), record.data), FT_OK);
    EXPECT_EQ(record.data.Version, 7u);
    EXPECT_EQ(record.data.Signature2, 0xFFFFFFFFu);
    EXPECT_EQ(record.data.Description, record.description);
    EXPECT_EQ(record.data.ProductId, 0xD4C0);
    EXPECT_STREQ(record.description, "USB Temperature Controller");
    EXPECT_STREQ(record.manufacturer, "Quorvex");
    EXPECT_STREQ(record.manufacturerId, "Q1");
    EXPECT_STREQ(record.serialNumber, "Q1000001");
}

TEST(FillRecord, RefusesStringsTheBuffersCannotHoldAndTouchesNothing) {
    // 16 characters need 17 bytes: one more than the serial buffer.
    const Image image =
        withStrings(kHandLaidController, u"Quorvex", u"Controller", u"Q100000100000001");
    RecordBuffers record;
    RecordBuffers::put(record.serialNumber, "before");
    record.data.ProductId = 0x1234;
    EXPECT_EQ(eeprom::fillRecord(decoded(image), record.data), FT_EEPROM_READ_FAILED);
    EXPECT_STREQ(record.serialNumber, "before");
    EXPECT_EQ(record.data.ProductId, 0x1234);

    record.data.ManufacturerId = nullptr;
    EXPECT_EQ(eeprom::fillRecord(decoded(kHandLaidController), record.data), FT_INVALID_PARAMETER);
    EXPECT_EQ(record.data.ProductId, 0x1234);
}

// A good read of an image, ready to be changed and patched back.
class Patch : public ::testing::Test {
protected:
    void SetUp() override { read(kHandLaidController); }

    void read(const Image& image) {
        base = image;
        ASSERT_EQ(eeprom::decode(base, baseDecoded), FT_OK);
        ASSERT_EQ(eeprom::fillRecord(baseDecoded, record.data), FT_OK);
    }

    Image patched() {
        Image out{};
        EXPECT_EQ(eeprom::encodePatch(base, baseDecoded, record.data, out), FT_OK);
        return out;
    }

    Image base{};
    Decoded baseDecoded;
    RecordBuffers record;
};

TEST_F(Patch, UnchangedRecordGivesTheSameImage) {
    EXPECT_EQ(patched(), kHandLaidController);
    read(kFactoryDefault);  // keeps the bytes the vendor tools leave after the serial
    EXPECT_EQ(patched(), kFactoryDefault);
}

TEST_F(Patch, ProductIdChangeTouchesOnlyItsBytesAndTheChecksum) {
    record.data.ProductId = 0x6001;
    const Image out = patched();
    EXPECT_EQ(ChangedBytes(base, out), (std::vector<std::size_t>{4, 5, 126, 127}));
    EXPECT_EQ(out[4], 0x01);
    EXPECT_EQ(out[5], 0x60);
    EXPECT_EQ(decoded(out).data.ProductId, 0x6001);
}

struct FlagCase {
    const char* name;
    std::function<void(FT_PROGRAM_DATA&)> toggle;
    std::size_t byte;
    std::uint8_t mask;
};

template <typename Field>
std::function<void(FT_PROGRAM_DATA&)> toggle(Field FT_PROGRAM_DATA::*field) {
    return [field](FT_PROGRAM_DATA& r) { r.*field = r.*field != 0 ? 0 : 1; };
}

TEST_F(Patch, EachFlagChangesExactlyItsBit) {
    const FlagCase cases[] = {
        {"UseExtOsc", toggle(&FT_PROGRAM_DATA::UseExtOsc), 0x00, 0x02},
        {"HighDriveIOs", toggle(&FT_PROGRAM_DATA::HighDriveIOs), 0x00, 0x04},
        {"RIsD2XX", toggle(&FT_PROGRAM_DATA::RIsD2XX), 0x00, 0x08},
        {"SelfPowered", toggle(&FT_PROGRAM_DATA::SelfPowered), 0x08, 0x40},
        {"RemoteWakeup", toggle(&FT_PROGRAM_DATA::RemoteWakeup), 0x08, 0x20},
        {"IsoIn", toggle(&FT_PROGRAM_DATA::IsoIn), 0x0A, 0x01},
        {"IsoOut", toggle(&FT_PROGRAM_DATA::IsoOut), 0x0A, 0x02},
        {"PullDownEnable", toggle(&FT_PROGRAM_DATA::PullDownEnable), 0x0A, 0x04},
        {"PullDownEnableR", toggle(&FT_PROGRAM_DATA::PullDownEnableR), 0x0A, 0x04},
        {"SerNumEnable", toggle(&FT_PROGRAM_DATA::SerNumEnable), 0x0A, 0x08},
        {"SerNumEnableR", toggle(&FT_PROGRAM_DATA::SerNumEnableR), 0x0A, 0x08},
        {"USBVersionEnable", toggle(&FT_PROGRAM_DATA::USBVersionEnable), 0x0A, 0x10},
        {"InvertTXD", toggle(&FT_PROGRAM_DATA::InvertTXD), 0x0B, 0x01},
        {"InvertRXD", toggle(&FT_PROGRAM_DATA::InvertRXD), 0x0B, 0x02},
        {"InvertRTS", toggle(&FT_PROGRAM_DATA::InvertRTS), 0x0B, 0x04},
        {"InvertCTS", toggle(&FT_PROGRAM_DATA::InvertCTS), 0x0B, 0x08},
        {"InvertDTR", toggle(&FT_PROGRAM_DATA::InvertDTR), 0x0B, 0x10},
        {"InvertDSR", toggle(&FT_PROGRAM_DATA::InvertDSR), 0x0B, 0x20},
        {"InvertDCD", toggle(&FT_PROGRAM_DATA::InvertDCD), 0x0B, 0x40},
        {"InvertRI", toggle(&FT_PROGRAM_DATA::InvertRI), 0x0B, 0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(eeprom::fillRecord(baseDecoded, record.data), FT_OK);
        c.toggle(record.data);
        const Image out = patched();
        EXPECT_EQ(differingBytesBeforeChecksum(base, out), std::vector<std::size_t>{c.byte});
        EXPECT_EQ(base[c.byte] ^ out[c.byte], c.mask);
        EXPECT_EQ(eeprom::checksum(out), out[126] | (out[127] << 8));
    }
}

TEST_F(Patch, FlagValuesMeaningTheSameLeaveTheImageAlone) {
    record.data.RemoteWakeup = 7;  // read as 1
    record.data.SerNumEnableR = 0xFF;
    EXPECT_EQ(patched(), kHandLaidController);
}

TEST_F(Patch, AChangeInEitherGroupOfTwinFlagsIsWritten) {
    record.data.PullDownEnableR = 1;  // R group changed, Rev4 twin left as read
    EXPECT_EQ(patched()[0x0A], 0x18 | 0x04);
    ASSERT_EQ(eeprom::fillRecord(baseDecoded, record.data), FT_OK);
    record.data.SerNumEnable = 0;  // Rev4 changed, R twin left as read
    EXPECT_EQ(patched()[0x0A], 0x18 & ~0x08);
}

TEST_F(Patch, FieldsWithoutBytesOnThisChipAreIgnored) {
    record.data.Version = 5;
    record.data.PnP = 1;
    record.data.Rev4 = 1;
    record.data.Rev5 = 1;
    record.data.IsoInA = record.data.IsoOutB = 1;
    record.data.USBVersion5 = 0x0110;
    record.data.AIsHighCurrent = record.data.BIsVCP = record.data.IFAIsFifo = 1;
    record.data.EndpointSize = 8;
    RecordBuffers::put(record.manufacturerId, "ZZ");
    EXPECT_EQ(patched(), kHandLaidController);
}

TEST_F(Patch, NumericFieldsPatchTheirBytes) {
    record.data.MaxPower = 500;
    record.data.VendorId = 0x1234;
    record.data.USBVersion = 0x0110;
    record.data.Cbus1 = 0x0A;  // I/O mode
    record.data.Cbus4 = 0x09;  // 6 MHz clock
    const Image out = patched();
    EXPECT_EQ(differingBytesBeforeChecksum(base, out),
              (std::vector<std::size_t>{0x02, 0x03, 0x09, 0x0C, 0x0D, 0x14, 0x16}));
    EXPECT_EQ(out[0x09], 250);
    EXPECT_EQ(out[0x14], 0xA3);
    EXPECT_EQ(out[0x16], 0x09);
    const Decoded d = decoded(out);
    EXPECT_EQ(d.data.VendorId, 0x1234);
    EXPECT_EQ(d.data.USBVersion, 0x0110);
    EXPECT_EQ(d.data.Cbus1, 0x0A);
}

TEST_F(Patch, ChangedStringsAreRelaidAndEverythingElseKept) {
    RecordBuffers::put(record.description, "Thermal Controller Mk II");
    RecordBuffers::put(record.serialNumber, "Q7654321");
    const Image out = patched();
    const Decoded d = decoded(out);
    EXPECT_EQ(d.strings.manufacturer, "Quorvex");
    EXPECT_EQ(d.strings.description, "Thermal Controller Mk II");
    EXPECT_EQ(d.strings.serialNumber, "Q7654321");
    for (std::size_t i = 0; i < 0x18; ++i) {
        const bool stringReference = i >= 0x0E && i <= 0x13;
        if (!stringReference) {
            EXPECT_EQ(out[i], base[i]) << "byte " << i;
        }
    }
}

TEST_F(Patch, KeepsTheBytesOfUnchangedStringsItCouldNotRepresent) {
    read(
        withStrings(kHandLaidController, u"Quorvex \u4E2D", u"Controller \U0001F600", u"Q1000001"));
    EXPECT_EQ(baseDecoded.strings.description, "Controller ?");
    record.data.ProductId = 0x6001;
    EXPECT_EQ(ChangedBytes(base, patched()), (std::vector<std::size_t>{4, 5, 126, 127}));
}

TEST_F(Patch, ChangedValuesOutOfRangeAreRejected) {
    const std::pair<const char*, std::function<void(FT_PROGRAM_DATA&)>> cases[] = {
        {"MaxPower 502 mA", [](FT_PROGRAM_DATA& r) { r.MaxPower = 502; }},
        {"Cbus0 beyond bit-bang read", [](FT_PROGRAM_DATA& r) { r.Cbus0 = 0x0D; }},
        {"Cbus4 in I/O mode", [](FT_PROGRAM_DATA& r) { r.Cbus4 = 0x0A; }},
    };
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        ASSERT_EQ(eeprom::fillRecord(baseDecoded, record.data), FT_OK);
        spoil(record.data);
        Image out{};
        EXPECT_EQ(eeprom::encodePatch(base, baseDecoded, record.data, out), FT_INVALID_PARAMETER);
        EXPECT_EQ(out, Image{});
    }
}

TEST_F(Patch, StringsUpToTheEndOfTheStringAreaFit) {
    // 102 bytes of string area hold three descriptors of 48 characters in all.
    RecordBuffers::put(record.manufacturer, std::string(10, 'M'));
    RecordBuffers::put(record.description, std::string(30, 'D'));
    RecordBuffers::put(record.serialNumber, std::string(8, 'S'));
    const Image out = patched();
    EXPECT_EQ(decoded(out).strings.description, std::string(30, 'D'));

    RecordBuffers::put(record.description, std::string(31, 'D'));
    Image rejected{};
    EXPECT_EQ(eeprom::encodePatch(base, baseDecoded, record.data, rejected), FT_INVALID_PARAMETER);
}

struct BadRecord {
    const char* name;
    std::function<void(RecordBuffers&)> spoil;
};

TEST(Encode, RejectsBadRecordsInPatchAndFresh) {
    const BadRecord cases[] = {
        {"Signature1", [](RecordBuffers& r) { r.data.Signature1 = 1; }},
        {"Signature2", [](RecordBuffers& r) { r.data.Signature2 = 0; }},
        {"null Manufacturer", [](RecordBuffers& r) { r.data.Manufacturer = nullptr; }},
        {"null ManufacturerId", [](RecordBuffers& r) { r.data.ManufacturerId = nullptr; }},
        {"null Description", [](RecordBuffers& r) { r.data.Description = nullptr; }},
        {"null SerialNumber", [](RecordBuffers& r) { r.data.SerialNumber = nullptr; }},
        {"serial fills its buffer",
         [](RecordBuffers& r) { std::memset(r.serialNumber, 'S', sizeof r.serialNumber); }},
        {"description fills its buffer",
         [](RecordBuffers& r) { std::memset(r.description, 'D', sizeof r.description); }},
        {"strings too long for the chip",
         [](RecordBuffers& r) { RecordBuffers::put(r.description, std::string(45, 'D')); }},
    };
    const Decoded base = decoded(kHandLaidController);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordBuffers record;
        ASSERT_EQ(eeprom::fillRecord(base, record.data), FT_OK);
        c.spoil(record);
        Image out{};
        EXPECT_EQ(eeprom::encodePatch(kHandLaidController, base, record.data, out),
                  FT_INVALID_PARAMETER);
        EXPECT_EQ(eeprom::encodeFresh(record.data, out), FT_INVALID_PARAMETER);
        EXPECT_EQ(out, Image{});
    }
}

}  // namespace
