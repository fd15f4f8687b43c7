// The record map both ways: on each real image the tests hold, every field
// the FT232R stores is changed to another legal value and patched in; the
// patched image must decode to exactly the record asked for (so decoding
// reads the bits patching wrote), and patching the old value back must give
// the image byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chip_images.h"
#include "ee_image.h"
#include "record_buffers.h"
#include "test_images.h"

namespace {

namespace eeprom = d2xx::eeprom;
using d2xx::testing::RecordBuffers;
using eeprom::Decoded;
using eeprom::Image;
using Record = FT_PROGRAM_DATA;

// Every field the chip stores, by name, as this test reads the record.
struct StoredField {
    const char* name;
    std::function<unsigned(const Record&)> get;
};
#define STORED(field)                                             \
    {                                                             \
#field, [](const Record& r) { return unsigned(r.field); } \
    }
const StoredField kStored[] = {
    STORED(VendorId),        STORED(ProductId),
    STORED(MaxPower),        STORED(SelfPowered),
    STORED(RemoteWakeup),    STORED(IsoIn),
    STORED(IsoOut),          STORED(PullDownEnable),
    STORED(SerNumEnable),    STORED(USBVersionEnable),
    STORED(USBVersion),      STORED(UseExtOsc),
    STORED(HighDriveIOs),    STORED(EndpointSize),
    STORED(PullDownEnableR), STORED(SerNumEnableR),
    STORED(InvertTXD),       STORED(InvertRXD),
    STORED(InvertRTS),       STORED(InvertCTS),
    STORED(InvertDTR),       STORED(InvertDSR),
    STORED(InvertDCD),       STORED(InvertRI),
    STORED(Cbus0),           STORED(Cbus1),
    STORED(Cbus2),           STORED(Cbus3),
    STORED(Cbus4),           STORED(RIsD2XX),
};
#undef STORED

// A change of one field (a flag both groups carry changes in both, as a
// read shows it), to a value the field may take.
struct Change {
    const char* name;
    std::function<void(Record&)> apply;
};

template <typename Field>
std::function<void(Record&)> toggle(Field Record::*field, Field Record::*twin = nullptr) {
    return [=](Record& r) {
        r.*field = r.*field != 0 ? 0 : 1;
        if (twin != nullptr) r.*twin = r.*field;
    };
}
template <typename Field>
std::function<void(Record&)> other(Field Record::*field, Field a, Field b) {
    return [=](Record& r) { r.*field = r.*field == a ? b : a; };
}

const Change kChanges[] = {
    {"VendorId", other<WORD>(&Record::VendorId, 0x1234, 0x0403)},
    {"ProductId", other<WORD>(&Record::ProductId, 0x6001, 0xD4C0)},
    {"USBVersion", other<WORD>(&Record::USBVersion, 0x0110, 0x0200)},
    {"MaxPower", other<WORD>(&Record::MaxPower, 500, 90)},
    {"SelfPowered", toggle(&Record::SelfPowered)},
    {"RemoteWakeup", toggle(&Record::RemoteWakeup)},
    {"IsoIn", toggle(&Record::IsoIn)},
    {"IsoOut", toggle(&Record::IsoOut)},
    {"PullDownEnable", toggle(&Record::PullDownEnable, &Record::PullDownEnableR)},
    {"SerNumEnable", toggle(&Record::SerNumEnable, &Record::SerNumEnableR)},
    {"USBVersionEnable", toggle(&Record::USBVersionEnable)},
    {"UseExtOsc", toggle(&Record::UseExtOsc)},
    {"HighDriveIOs", toggle(&Record::HighDriveIOs)},
    {"RIsD2XX", toggle(&Record::RIsD2XX)},
    {"InvertTXD", toggle(&Record::InvertTXD)},
    {"InvertRXD", toggle(&Record::InvertRXD)},
    {"InvertRTS", toggle(&Record::InvertRTS)},
    {"InvertCTS", toggle(&Record::InvertCTS)},
    {"InvertDTR", toggle(&Record::InvertDTR)},
    {"InvertDSR", toggle(&Record::InvertDSR)},
    {"InvertDCD", toggle(&Record::InvertDCD)},
    {"InvertRI", toggle(&Record::InvertRI)},
    {"Cbus0", other<UCHAR>(&Record::Cbus0, 0x0C, 0x01)},
    {"Cbus1", other<UCHAR>(&Record::Cbus1, 0x0A, 0x02)},
    {"Cbus2", other<UCHAR>(&Record::Cbus2, 0x00, 0x0B)},
    {"Cbus3", other<UCHAR>(&Record::Cbus3, 0x05, 0x0C)},
    {"Cbus4", other<UCHAR>(&Record::Cbus4, 0x09, 0x06)},
};

struct RealImage {
    const char* name;
    Image image;
};

std::vector<RealImage> RealImages() {
    return {
        {"hand-laid controller", d2xx::testing::kHandLaidController},
        {"factory default", d2xx::testing::kFactoryDefault},
        {"old controller", testsupport::ControllerImage()},
        {"upgraded controller", testsupport::ControllerImage(0x6001)},
        {"another maker's cable", testsupport::UnrelatedCableImage()},
        {"another maker's sensor", testsupport::AcmeSensorImage()},
    };
}

Decoded Decode(const Image& image) {
    Decoded out;
    EXPECT_EQ(eeprom::decode(image, out), FT_OK);
    return out;
}

TEST(RecordMap, EveryFieldPatchedInDecodesAsWrittenAndPatchedBackRestoresTheImage) {
    for (const RealImage& real : RealImages()) {
        SCOPED_TRACE(real.name);
        const Decoded base = Decode(real.image);
        for (const Change& change : kChanges) {
            SCOPED_TRACE(change.name);
            RecordBuffers wanted;
            ASSERT_EQ(eeprom::fillRecord(base, wanted.data), FT_OK);
            change.apply(wanted.data);

            Image patched{};
            ASSERT_EQ(eeprom::encodePatch(real.image, base, wanted.data, patched), FT_OK);
            ASSERT_NE(patched, real.image) << "the change was not written";
            const Decoded read = Decode(patched);
            for (const StoredField& field : kStored) {
                EXPECT_EQ(field.get(read.data), field.get(wanted.data)) << field.name;
            }
            EXPECT_EQ(read.strings.serialNumber, base.strings.serialNumber);

            RecordBuffers back;  // the record as first read
            ASSERT_EQ(eeprom::fillRecord(base, back.data), FT_OK);
            Image restored{};
            ASSERT_EQ(eeprom::encodePatch(patched, read, back.data, restored), FT_OK);
            EXPECT_EQ(restored, real.image);
        }
    }
}

}  // namespace
