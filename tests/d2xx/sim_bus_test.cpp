// The simulated bus: enumeration, opening and closing, detaching, and
// injected driver failures.
#include <cstring>
#include <functional>
#include <set>

#include "driver_core.h"
#include "ee_image.h"
#include "record_buffers.h"
#include "sim_bus_fixture.h"

namespace {

using d2xx::eeprom::Image;
using d2xx::testing::RecordBuffers;
namespace sim = d2xx::sim;
namespace eeprom = d2xx::eeprom;

class Enumeration : public d2xx::testing::SimBusTest {};

TEST_F(Enumeration, ListsAttachedChipsInAttachOrderWithTheirImageStrings) {
    EXPECT_EQ(deviceCount(), 0u);
    sim::attach(controller("Q1000001"));
    const auto second =
        sim::attach(sim::makeControllerImage({.serial = "Q2000002", .description = "Kiln Probe"}));
    Image blank;
    blank.fill(0xFF);
    sim::attach(blank);

    EXPECT_EQ(deviceCount(), 3u);
    EXPECT_EQ(listed(0, FT_OPEN_BY_DESCRIPTION), "USB Temperature Controller");
    EXPECT_EQ(listed(0, FT_OPEN_BY_SERIAL_NUMBER), "Q1000001");
    EXPECT_EQ(listed(1, FT_OPEN_BY_DESCRIPTION), "Kiln Probe");
    EXPECT_EQ(listed(1, FT_OPEN_BY_SERIAL_NUMBER), "Q2000002");
    EXPECT_EQ(listed(2, FT_OPEN_BY_DESCRIPTION), "");
    EXPECT_EQ(listed(2, FT_OPEN_BY_SERIAL_NUMBER), "");

    char buffer[FT_LIST_STRING_SIZE] = "keep";
    EXPECT_EQ(FT_ListDevices(reinterpret_cast<void*>(std::uintptr_t{3}), buffer,
                             FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION),
              FT_DEVICE_NOT_FOUND);
    EXPECT_STREQ(buffer, "keep");

    sim::detach(second);
    EXPECT_EQ(deviceCount(), 2u);
    EXPECT_EQ(listed(1, FT_OPEN_BY_DESCRIPTION), "");
}

TEST_F(Enumeration, AChipWithItsSerialNumberDisabledReportsNone) {
    Image image = controller("Q1000001");
    eeprom::Decoded decoded;
    ASSERT_EQ(eeprom::decode(image, decoded), FT_OK);
    RecordBuffers record;
    ASSERT_EQ(eeprom::fillRecord(decoded, record.data), FT_OK);
    record.data.SerNumEnableR = 0;
    ASSERT_EQ(eeprom::encodePatch(image, decoded, record.data, image), FT_OK);
    sim::attach(image);

    EXPECT_EQ(listed(0, FT_OPEN_BY_SERIAL_NUMBER), "");
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(openBy(FT_OPEN_BY_SERIAL_NUMBER, "Q1000001", handle), FT_DEVICE_NOT_FOUND);
}

TEST_F(Enumeration, StringsOf64BytesOrMoreFillTheBufferWithoutTerminator) {
    const std::pair<std::string, std::size_t> cases[] = {
        {std::string(63, 'a'), 63},
        {std::string(64, 'b'), 64},
        {std::string(70, 'c'), 64},
    };
    for (const auto& [description, copied] : cases) {
        sim::attach(controller("Q1000001"), {description, "Q1000001"});
    }
    for (std::uintptr_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        char buffer[FT_LIST_STRING_SIZE + 1];
        std::memset(buffer, '#', sizeof buffer);
        ASSERT_EQ(FT_ListDevices(reinterpret_cast<void*>(i), buffer,
                                 FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION),
                  FT_OK);
        const auto& [description, copied] = cases[i];
        EXPECT_EQ(std::string(buffer, copied), description.substr(0, copied));
        if (copied < FT_LIST_STRING_SIZE) {
            EXPECT_EQ(buffer[copied], '\0');
        }
        EXPECT_EQ(buffer[FT_LIST_STRING_SIZE], '#') << "wrote past the 64-byte buffer";
    }
}

TEST_F(Enumeration, RejectsMissingBuffersAndUnsupportedFlags) {
    sim::attach(controller("Q1000001"));
    char buffer[FT_LIST_STRING_SIZE];
    EXPECT_EQ(FT_ListDevices(nullptr, nullptr, FT_LIST_NUMBER_ONLY), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_ListDevices(nullptr, nullptr, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER),
              FT_INVALID_PARAMETER);
    for (DWORD flags :
         {FT_LIST_BY_INDEX, FT_LIST_BY_INDEX | 8u, FT_LIST_ALL | FT_OPEN_BY_DESCRIPTION,
          DWORD{FT_OPEN_BY_DESCRIPTION}, DWORD{0}}) {
        EXPECT_EQ(FT_ListDevices(nullptr, buffer, flags), FT_INVALID_PARAMETER) << flags;
    }
}

class Opening : public d2xx::testing::SimBusTest {};

TEST_F(Opening, RefusesUnknownDevicesAndBadArgumentsLeavingTheHandleAlone) {
    sim::attach(controller("Q1000001"));
    FT_HANDLE handle = reinterpret_cast<FT_HANDLE>(std::uintptr_t{0x77});
    EXPECT_EQ(openBy(FT_OPEN_BY_SERIAL_NUMBER, "Q9999999", handle), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(openBy(FT_OPEN_BY_SERIAL_NUMBER, "Q100000", handle), FT_DEVICE_NOT_FOUND);
    // A location id is 32 bits: a wider value names no device (only 64-bit
    // pointers can carry one).
    if constexpr (sizeof(void*) == 8) {
        const auto wide = static_cast<std::uintptr_t>(std::uint64_t{1} << 32 | 0x11);
        EXPECT_EQ(FT_OpenEx(reinterpret_cast<void*>(wide), FT_OPEN_BY_LOCATION, &handle),
                  FT_INVALID_PARAMETER);
    }
    EXPECT_EQ(FT_OpenEx(nullptr, FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_INVALID_PARAMETER);
    char serial[] = "Q1000001";
    EXPECT_EQ(FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(handle, reinterpret_cast<FT_HANDLE>(std::uintptr_t{0x77}));
    EXPECT_EQ(sim::openHandleCount(), 0u);
}

TEST_F(Opening, HandlesAreNeverReusedEvenAcrossResets) {
    std::set<FT_HANDLE> seen;
    for (int round = 0; round < 3; ++round) {
        sim::reset();
        sim::attach(controller("Q1000001"));
        for (int i = 0; i < 4; ++i) {
            const FT_HANDLE handle = openSerial("Q1000001");
            EXPECT_NE(handle, nullptr);
            EXPECT_TRUE(seen.insert(handle).second) << "handle value reused";
            EXPECT_EQ(FT_Close(handle), FT_OK);
        }
    }
    // A handle from an earlier bus names nothing on this one.
    EXPECT_EQ(FT_Close(*seen.begin()), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Close(nullptr), FT_INVALID_HANDLE);
}

class InjectedFailure : public d2xx::testing::SimBusTest {};

TEST_F(InjectedFailure, EachEntryPointFailsOnceWithTheQueuedStatusAndDoesNoWork) {
    struct Case {
        sim::Call call;
        const char* name;
        FT_STATUS status;
    };
    const Case cases[] = {
        {sim::Call::ListDevices, "FT_ListDevices", FT_IO_ERROR},
        {sim::Call::OpenEx, "FT_OpenEx", FT_DEVICE_NOT_FOUND},
        {sim::Call::Close, "FT_Close", FT_OTHER_ERROR},
        {sim::Call::EE_Read, "FT_EE_Read", FT_EEPROM_NOT_PRESENT},
        {sim::Call::EE_Program, "FT_EE_Program", 0x7F},  // beyond the named range
        {sim::Call::ReadEE, "FT_ReadEE", FT_EEPROM_READ_FAILED},
        {sim::Call::WriteEE, "FT_WriteEE", FT_FAILED_TO_WRITE_DEVICE},
        {sim::Call::CreateDeviceInfoList, "FT_CreateDeviceInfoList", FT_IO_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::reset();
        const auto chip = sim::attach(controller("Q1000001"));
        FT_HANDLE handle = openSerial("Q1000001");
        RecordBuffers record;
        ASSERT_EQ(FT_EE_Read(handle, &record.data), FT_OK);
        record.data.ProductId = 0x6001;
        const Image before = sim::image(chip);
        const std::size_t callsBefore = sim::callCount(c.call);

        sim::failNext(c.call, c.status);
        DWORD count = 0xDEAD;
        FT_HANDLE opened = nullptr;
        WORD word = 0xBEEF;
        RecordBuffers fresh;
        fresh.data.ProductId = 0xBEEF;
        auto invoke = [&] {
            switch (c.call) {
                case sim::Call::ListDevices:
                    return FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
                case sim::Call::OpenEx:
                    FT_Close(handle);
                    return openBy(FT_OPEN_BY_SERIAL_NUMBER, "Q1000001", opened);
                case sim::Call::Close:
                    return FT_Close(handle);
                case sim::Call::EE_Read:
                    return FT_EE_Read(handle, &fresh.data);
                case sim::Call::EE_Program:
                    return FT_EE_Program(handle, &record.data);
                case sim::Call::ReadEE:
                    return FT_ReadEE(handle, 2, &word);
                case sim::Call::WriteEE:
                    // The value word 2 holds: a write that changes nothing.
                    return d2xx::core::writeWord(handle, 2, 0xD4C0);
                case sim::Call::CreateDeviceInfoList:
                    return FT_CreateDeviceInfoList(&count);
            }
            return FT_STATUS{FT_OK};
        };
        EXPECT_EQ(invoke(), c.status);
        EXPECT_EQ(sim::callCount(c.call), callsBefore + 1);
        EXPECT_EQ(count, 0xDEADu);
        count = 0xDEAD;
        EXPECT_EQ(opened, nullptr);
        EXPECT_EQ(fresh.data.ProductId, 0xBEEF);
        EXPECT_EQ(word, 0xBEEF);
        EXPECT_EQ(sim::image(chip), before);
        EXPECT_EQ(sim::wordsWritten(), 0u);
        EXPECT_EQ(sim::openHandleCount(), c.call == sim::Call::OpenEx ? 0u : 1u);

        // Only the next call fails.
        EXPECT_EQ(invoke(), FT_OK);
        EXPECT_EQ(sim::callCount(c.call), callsBefore + 2);
    }
}

TEST_F(InjectedFailure, FailuresQueuePerEntryPoint) {
    sim::attach(controller("Q1000001"));
    sim::failNext(sim::Call::ListDevices, FT_IO_ERROR);
    sim::failNext(sim::Call::ListDevices, FT_INSUFFICIENT_RESOURCES);
    DWORD count = 0;
    EXPECT_NE(openSerial("Q1000001"), nullptr);  // other entry points unaffected
    EXPECT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_IO_ERROR);
    EXPECT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(sim::callCount(sim::Call::ListDevices), 3u);

    sim::reset();
    EXPECT_EQ(sim::callCount(sim::Call::ListDevices), 0u);
    sim::attach(controller("Q1000001"));
    EXPECT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK)
        << "reset clears the queue";
}

}  // namespace
