// The simulated bus by location, and its word reads: where each chip is
// plugged in, opening the chip at a place, and FT_ReadEE.
#include <cstdint>
#include <set>

#include "location_id.h"
#include "record_buffers.h"
#include "sim_bus_fixture.h"

namespace {

using d2xx::eeprom::Image;
using d2xx::testing::RecordBuffers;
namespace sim = d2xx::sim;
namespace eeprom = d2xx::eeprom;
namespace location = d2xx::location;

class SimLocation : public d2xx::testing::SimBusTest {
protected:
    static void* indexArg(std::uintptr_t index) { return reinterpret_cast<void*>(index); }
    static void* locationArg(DWORD id) {
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
    }

    static DWORD listedLocation(std::uintptr_t index) {
        DWORD id = 0xDEAD;
        EXPECT_EQ(FT_ListDevices(indexArg(index), &id, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION),
                  FT_OK);
        return id;
    }

    static FT_STATUS openAt(DWORD id, FT_HANDLE& handle) {
        return FT_OpenEx(locationArg(id), FT_OPEN_BY_LOCATION, &handle);
    }
};

TEST_F(SimLocation, EachChipListsAPlaceOfItsOwnThatOpensThatChip) {
    // Every controller carries the same serial number: the place is what
    // tells them apart.
    for (int i = 0; i < 40; ++i) sim::attach(controller("Q1000001"));
    std::set<DWORD> seen;
    for (std::uintptr_t i = 0; i < 40; ++i) {
        const DWORD id = listedLocation(i);
        ASSERT_TRUE(location::decode(id).has_value()) << i;
        EXPECT_TRUE(seen.insert(id).second) << "place listed twice: " << id;
    }
    EXPECT_EQ(listedLocation(0), location::encode({1, {1}}));
    EXPECT_EQ(listedLocation(31), location::encode({2, {1}}));

    // Chip 7 gets a changed image; opening its place reads that one.
    sim::detach(7);
    Image changed = sim::makeControllerImage({.productId = 0x6001});
    const sim::ChipId moved = sim::attach(changed);
    sim::plugInAt(moved, location::encode({4, {2, 3}}));
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(openAt(location::encode({4, {2, 3}}), handle), FT_OK);
    RecordBuffers record;
    ASSERT_EQ(FT_EE_Read(handle, &record.data), FT_OK);
    EXPECT_EQ(record.data.ProductId, 0x6001);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

TEST_F(SimLocation, OpeningByLocationFindsOnlyAnAttachedChipAndOnlyOnce) {
    const sim::ChipId chip = sim::attach(controller("Q1000001"));
    const DWORD id = sim::location(chip);
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(openAt(id, handle), FT_OK);
    FT_HANDLE second = nullptr;
    EXPECT_EQ(openAt(id, second), FT_DEVICE_NOT_OPENED);
    ASSERT_EQ(FT_Close(handle), FT_OK);

    EXPECT_EQ(openAt(0, handle), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(openAt(location::encode({9, {9}}), handle), FT_DEVICE_NOT_FOUND);
    sim::detach(chip);
    EXPECT_EQ(openAt(id, handle), FT_DEVICE_NOT_FOUND);
    sim::plugInAt(chip);
    EXPECT_EQ(openAt(id, handle), FT_OK);
    EXPECT_EQ(FT_Close(handle), FT_OK);
    EXPECT_EQ(FT_OpenEx(locationArg(id), FT_OPEN_BY_LOCATION, nullptr), FT_INVALID_PARAMETER);
}

TEST_F(SimLocation, AReplugGoesToTheEndOfTheListAndEnumeratesAfresh) {
    const sim::ChipId first = sim::attach(controller("Q1000001"));
    sim::attach(controller("Q2000002"));
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(openAt(sim::location(first), handle), FT_OK);
    RecordBuffers record;
    ASSERT_EQ(FT_EE_Read(handle, &record.data), FT_OK);
    RecordBuffers::put(record.serialNumber, "Q3000003");
    ASSERT_EQ(FT_EE_Program(handle, &record.data), FT_OK);
    FT_Close(handle);
    // Like a real chip, it shows the new serial number only once replugged.
    EXPECT_EQ(listed(0, FT_OPEN_BY_SERIAL_NUMBER), "Q1000001");

    sim::detach(first);
    sim::plugInAt(first);
    EXPECT_EQ(listed(0, FT_OPEN_BY_SERIAL_NUMBER), "Q2000002");
    EXPECT_EQ(listed(1, FT_OPEN_BY_SERIAL_NUMBER), "Q3000003");
    EXPECT_EQ(listedLocation(1), sim::location(first));
}

TEST_F(SimLocation, ListingALocationNeedsItsDword) {
    sim::attach(controller("Q1000001"));
    EXPECT_EQ(FT_ListDevices(indexArg(0), nullptr, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION),
              FT_INVALID_PARAMETER);
    DWORD id = 0xDEAD;
    EXPECT_EQ(FT_ListDevices(indexArg(1), &id, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION),
              FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(id, 0xDEADu);
}

class SimReadEE : public SimLocation {};

TEST_F(SimReadEE, ReadsEveryWordAsTheChipHoldsItWithoutDecoding) {
    // A corrupt image: the word reads give it back as it is.
    Image image = controller("Q1000001");
    image[10] ^= 0x5A;
    const sim::ChipId chip = sim::attach(image);
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(SimLocation::openAt(sim::location(chip), handle), FT_OK);
    for (DWORD offset = 0; offset < eeprom::kWordCount; ++offset) {
        WORD value = 0;
        ASSERT_EQ(FT_ReadEE(handle, offset, &value), FT_OK) << offset;
        EXPECT_EQ(value, eeprom::word(image, offset)) << offset;
    }
    WORD value = 0x1234;
    EXPECT_EQ(FT_ReadEE(handle, eeprom::kWordCount, &value), FT_INVALID_PARAMETER);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(FT_ReadEE(handle, 0, nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_Close(handle), FT_OK);
    EXPECT_EQ(FT_ReadEE(handle, 0, &value), FT_INVALID_HANDLE);
}

TEST_F(SimReadEE, OneRequestPerCallWithTheChipsOwnFailure) {
    const sim::ChipId chip = sim::attach(controller("Q1000001"));
    FT_HANDLE handle = openSerial("Q1000001");
    const std::size_t before = sim::requestCount(chip, sim::Request::EepromRead);
    sim::failRequests(chip, sim::Request::EepromRead, 0, sim::Fault::Stalled);
    WORD value = 0x1234;
    EXPECT_EQ(FT_ReadEE(handle, 3, &value), FT_EEPROM_READ_FAILED);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(sim::requestCount(chip, sim::Request::EepromRead), before + 1);  // not retried
    EXPECT_EQ(FT_ReadEE(handle, 3, &value), FT_OK);

    sim::failRequests(chip, sim::Request::EepromRead, 0, sim::Fault::Unplug);
    EXPECT_EQ(FT_ReadEE(handle, 3, &value), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(FT_ReadEE(handle, 3, &value), FT_DEVICE_NOT_FOUND);
    FT_Close(handle);
}

TEST_F(SimReadEE, WordReadsKeepTheReadAProgramNeeds) {
    const sim::ChipId chip = sim::attach(controller("Q1000001"));
    FT_HANDLE handle = openSerial("Q1000001");
    RecordBuffers record;
    ASSERT_EQ(FT_EE_Read(handle, &record.data), FT_OK);
    WORD value = 0;
    ASSERT_EQ(FT_ReadEE(handle, 2, &value), FT_OK);
    EXPECT_EQ(value, 0xD4C0);
    record.data.ProductId = 0x6001;
    EXPECT_EQ(FT_EE_Program(handle, &record.data), FT_OK);
    EXPECT_EQ(eeprom::word(sim::image(chip), 2), 0x6001);
    FT_Close(handle);
}

}  // namespace
