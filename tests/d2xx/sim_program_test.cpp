// Reading and programming a simulated chip: only a good read can be
// programmed back, only changed words are written, and every way a write can
// go wrong is reported.
#include <functional>

#include "ee_image.h"
#include "image_diff.h"
#include "record_buffers.h"
#include "sim_bus_fixture.h"

namespace {

using d2xx::eeprom::Image;
using d2xx::testing::RecordBuffers;
using testsupport::ChangedBytes;
namespace sim = d2xx::sim;
namespace eeprom = d2xx::eeprom;

class EepromAccess : public d2xx::testing::SimBusTest {
public:  // the case tables below reach in through lambdas
    void SetUp() override {
        SimBusTest::SetUp();
        record.clear();
        original = controller("Q1000001");
        chip = sim::attach(original);
        handle = openSerial("Q1000001");
    }

    FT_STATUS read() { return FT_EE_Read(handle, &record.data); }
    FT_STATUS program() { return FT_EE_Program(handle, &record.data); }

    Image original{};
    sim::ChipId chip = 0;
    FT_HANDLE handle = nullptr;
    RecordBuffers record;
};

TEST_F(EepromAccess, ReadFillsTheRecordAndItsBuffers) {
    record.data.Version = 3;
    ASSERT_EQ(read(), FT_OK);
    EXPECT_EQ(record.data.Version, 3u);
    EXPECT_EQ(record.data.VendorId, 0x0403);
    EXPECT_EQ(record.data.ProductId, 0xD4C0);
    EXPECT_EQ(record.data.MaxPower, 90);
    EXPECT_EQ(record.data.SerNumEnableR, 1);
    EXPECT_STREQ(record.manufacturer, "Quorvex");
    EXPECT_STREQ(record.manufacturerId, "Q1");
    EXPECT_STREQ(record.description, "USB Temperature Controller");
    EXPECT_STREQ(record.serialNumber, "Q1000001");
}

TEST_F(EepromAccess, FailedReadsLeaveTheRecordUntouched) {
    struct Case {
        const char* name;
        std::function<FT_STATUS(EepromAccess&)> readBadly;
        FT_STATUS expected;
    };
    const Case cases[] = {
        {"bad Signature1",
         [](EepromAccess& t) {
             t.record.data.Signature1 = 1;
             return t.read();
         },
         FT_INVALID_PARAMETER},
        {"bad Signature2",
         [](EepromAccess& t) {
             t.record.data.Signature2 = 0;
             return t.read();
         },
         FT_INVALID_PARAMETER},
        {"unknown handle",
         [](EepromAccess& t) {
             return FT_EE_Read(reinterpret_cast<FT_HANDLE>(std::uintptr_t{0x42}), &t.record.data);
         },
         FT_INVALID_HANDLE},
        {"blank chip",
         [](EepromAccess& t) {
             Image blank;
             blank.fill(0xFF);
             sim::attach(blank, {"Blank", "B1"});
             return FT_EE_Read(openSerial("B1"), &t.record.data);
         },
         FT_EEPROM_NOT_PROGRAMMED},
        {"corrupt chip",
         [](EepromAccess& t) {
             Image corrupt = t.original;
             corrupt[0x20] ^= 0x40;
             sim::attach(corrupt, {"Corrupt", "C1"});
             return FT_EE_Read(openSerial("C1"), &t.record.data);
         },
         FT_EEPROM_READ_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        record.data.ProductId = 0x1234;
        RecordBuffers::put(record.description, "as before");
        EXPECT_EQ(c.readBadly(*this), c.expected);
        EXPECT_EQ(record.data.ProductId, 0x1234);
        EXPECT_STREQ(record.description, "as before");
    }
    EXPECT_EQ(FT_EE_Read(handle, nullptr), FT_INVALID_PARAMETER);
}

TEST_F(EepromAccess, ProgrammingTheProductIdWritesOnlyItsPairAndTheChecksumPair) {
    ASSERT_EQ(read(), FT_OK);
    record.data.ProductId = 0x6001;
    ASSERT_EQ(program(), FT_OK);
    // The chip commits words in pairs: words 2-3 and 62-63 go out, each
    // even word twice.
    EXPECT_EQ(sim::wordsWritten(), 6u);
    EXPECT_EQ(ChangedBytes(original, sim::image(chip)), (std::vector<std::size_t>{4, 5, 126, 127}));

    // The verified image is the new base: the same record again writes nothing.
    EXPECT_EQ(program(), FT_OK);
    EXPECT_EQ(sim::wordsWritten(), 6u);
    RecordBuffers again;
    ASSERT_EQ(FT_EE_Read(handle, &again.data), FT_OK);
    EXPECT_EQ(again.data.ProductId, 0x6001);
}

TEST_F(EepromAccess, ProgrammingAnUnchangedRecordWritesNothing) {
    ASSERT_EQ(read(), FT_OK);
    EXPECT_EQ(program(), FT_OK);
    EXPECT_EQ(sim::wordsWritten(), 0u);
    EXPECT_EQ(sim::image(chip), original);
}

TEST_F(EepromAccess, ChangedStringsAreProgrammedAndReadBack) {
    ASSERT_EQ(read(), FT_OK);
    RecordBuffers::put(record.description, "Upgraded Controller");
    ASSERT_EQ(program(), FT_OK);
    RecordBuffers again;
    ASSERT_EQ(FT_EE_Read(handle, &again.data), FT_OK);
    EXPECT_STREQ(again.description, "Upgraded Controller");
    EXPECT_STREQ(again.serialNumber, "Q1000001");
}

TEST_F(EepromAccess, ProgramIsRefusedWithoutAGoodReadOnThatHandle) {
    struct Case {
        const char* name;
        std::function<void(EepromAccess&)> loseTheRead;
    };
    const Case cases[] = {
        {"never read", [](EepromAccess&) {}},
        {"read failed in the driver",
         [](EepromAccess& t) {
             ASSERT_EQ(t.read(), FT_OK);
             sim::failNext(sim::Call::EE_Read, FT_IO_ERROR);
             ASSERT_EQ(t.read(), FT_IO_ERROR);
         }},
        {"read with a bad header",
         [](EepromAccess& t) {
             ASSERT_EQ(t.read(), FT_OK);
             t.record.data.Signature2 = 0;
             ASSERT_EQ(t.read(), FT_INVALID_PARAMETER);
             t.record.data.Signature2 = 0xFFFFFFFF;
         }},
        {"read on a handle since closed",
         [](EepromAccess& t) {
             ASSERT_EQ(t.read(), FT_OK);
             ASSERT_EQ(FT_Close(t.handle), FT_OK);
             t.handle = openSerial("Q1000001");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.loseTheRead(*this);
        // A record that looks perfectly plausible, yet did not come from a good read.
        RecordBuffers::put(record.manufacturer, "Quorvex");
        RecordBuffers::put(record.description, "USB Temperature Controller");
        RecordBuffers::put(record.serialNumber, "Q1000001");
        record.data.ProductId = 0x6001;
        EXPECT_EQ(program(), FT_EEPROM_READ_FAILED);
        EXPECT_EQ(sim::wordsWritten(), 0u);
        EXPECT_EQ(sim::image(chip), original);
    }
}

TEST_F(EepromAccess, BadRecordsAreRejectedAndTheReadSurvives) {
    ASSERT_EQ(read(), FT_OK);
    EXPECT_EQ(FT_EE_Program(handle, nullptr), FT_INVALID_PARAMETER);
    record.data.Signature1 = 5;
    EXPECT_EQ(program(), FT_INVALID_PARAMETER);
    record.data.Signature1 = 0;
    record.data.SerialNumber = nullptr;
    EXPECT_EQ(program(), FT_INVALID_PARAMETER);
    record.data.SerialNumber = record.serialNumber;
    EXPECT_EQ(FT_EE_Program(reinterpret_cast<FT_HANDLE>(std::uintptr_t{0x42}), &record.data),
              FT_INVALID_HANDLE);
    EXPECT_EQ(sim::wordsWritten(), 0u);

    record.data.ProductId = 0x6001;
    EXPECT_EQ(program(), FT_OK);
}

TEST_F(EepromAccess, WritesThatDoNotStickFailTheVerification) {
    ASSERT_EQ(read(), FT_OK);
    sim::setWritesDoNotStick(chip, true);
    record.data.ProductId = 0x6001;
    EXPECT_EQ(program(), FT_EEPROM_WRITE_FAILED);
    // The id pair's three writes, three times, never confirmed; then the
    // pair put back to its read values, which the chip still holds.
    EXPECT_EQ(sim::wordsWritten(), 12u);
    EXPECT_EQ(sim::image(chip), original);
    // The chip is in doubt now: a new read is needed before another attempt.
    EXPECT_EQ(program(), FT_EEPROM_READ_FAILED);
    EXPECT_EQ(sim::wordsWritten(), 12u);
}

TEST_F(EepromAccess, AChipVanishingMidWriteNeverReportsSuccess) {
    // A string change rewrites many words; the chip goes after N of them.
    for (std::size_t words : {0u, 2u, 5u}) {
        SCOPED_TRACE(words);
        SetUp();
        ASSERT_EQ(read(), FT_OK);
        RecordBuffers::put(record.description, "Upgraded Controller");
        record.data.ProductId = 0x6001;
        sim::vanishAfterWrites(chip, words);
        EXPECT_EQ(program(), FT_DEVICE_NOT_FOUND);
        EXPECT_EQ(sim::wordsWritten(), words);
        EXPECT_EQ(deviceCount(), 0u);

        // Words land in pairs, with the odd word (each pair's third write):
        // a lone even word never reaches the cells.
        const bool landed = words >= 3;
        const Image halfWritten = sim::image(chip);
        EXPECT_EQ(ChangedBytes(original, halfWritten).empty(), !landed);
        eeprom::Decoded decoded;
        EXPECT_EQ(eeprom::decode(halfWritten, decoded), landed ? FT_EEPROM_READ_FAILED : FT_OK);
    }
}

TEST_F(EepromAccess, AChipVanishingAfterItsLastWordStillFails) {
    ASSERT_EQ(read(), FT_OK);
    record.data.ProductId = 0x6001;
    sim::vanishAfterWrites(chip, 6);  // exactly the writes the change needs: two pairs
    EXPECT_EQ(program(), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(sim::wordsWritten(), 6u);
    eeprom::Decoded decoded;
    ASSERT_EQ(eeprom::decode(sim::image(chip), decoded), FT_OK);
    EXPECT_EQ(decoded.data.ProductId, 0x6001);
}

}  // namespace
