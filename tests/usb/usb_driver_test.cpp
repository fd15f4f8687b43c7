// The USB backend's promises at the driver API, below the access unit: the
// strings it lists, the handles it grants, and the rule that nothing is
// written without a good read on the same handle.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "d2xx.h"
#include "usb_fixture.h"

namespace {

using usbemu::Ft232rChip;
using usbemu::Identity;
using usbtests::ControllerImage;
using usbtests::UsbFixture;

// A handle that is closed whatever the test does, so a failing test cannot
// leave the next one facing "already open".
class OpenHandle {
public:
    explicit OpenHandle(const char* serial = "Q1000001") {
        std::string text = serial;
        status = FT_OpenEx(text.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle);
    }
    ~OpenHandle() {
        if (handle != nullptr) FT_Close(handle);
    }
    OpenHandle(const OpenHandle&) = delete;
    OpenHandle& operator=(const OpenHandle&) = delete;

    FT_STATUS close() {
        const FT_STATUS closed = FT_Close(handle);
        handle = nullptr;
        return closed;
    }

    FT_STATUS status = FT_OTHER_ERROR;
    FT_HANDLE handle = nullptr;
};

// A record prepared as the access unit prepares it, with its buffers.
struct Record {
    Record() {
        data.Signature1 = 0x00000000;
        data.Signature2 = 0xFFFFFFFF;
        data.Manufacturer = manufacturer.data();
        data.ManufacturerId = manufacturerId.data();
        data.Description = description.data();
        data.SerialNumber = serialNumber.data();
    }
    std::array<char, FT_EE_MANUFACTURER_SIZE> manufacturer{};
    std::array<char, FT_EE_MANUFACTURER_ID_SIZE> manufacturerId{};
    std::array<char, FT_EE_DESCRIPTION_SIZE> description{};
    std::array<char, FT_EE_SERIAL_NUMBER_SIZE> serialNumber{};
    FT_PROGRAM_DATA data{};
};

class UsbDriver : public UsbFixture {};

TEST_F(UsbDriver, OneHandlePerDeviceUntilClosed) {
    bus->plug(ControllerImage(), 1, 4);
    OpenHandle first;
    ASSERT_EQ(first.status, FT_OK);

    // A second open of a device this process holds is refused, as the
    // vendor driver refuses it.
    OpenHandle second;
    EXPECT_EQ(second.status, FT_DEVICE_NOT_OPENED);

    EXPECT_EQ(first.close(), FT_OK);
    EXPECT_EQ(FT_Close(first.handle), FT_INVALID_HANDLE);
    OpenHandle third;
    EXPECT_EQ(third.status, FT_OK);
}

TEST_F(UsbDriver, OpensAndReadsWithoutTheInterfaceEvenWhenAnotherProgramHoldsIt) {
    // Another program has claimed the interface: the EEPROM requests are
    // control requests to the device and need no claim of ours.
    auto& chip = bus->plug(ControllerImage(), 1, 4);
    chip.setClaimRefused(true);
    OpenHandle handle;
    ASSERT_EQ(handle.status, FT_OK);
    Record record;
    EXPECT_EQ(FT_EE_Read(handle.handle, &record.data), FT_OK);
    EXPECT_EQ(record.data.ProductId, 0xD4C0);
    EXPECT_EQ(chip.usbfsRequests("claim"), 0u);
}

TEST_F(UsbDriver, RefusedAccessSaysWhyOnStandardError) {
    auto& chip = bus->plug(ControllerImage(), 1, 4);
    bus->refuseOpen(chip, EACCES);

    testing::internal::CaptureStderr();
    OpenHandle handle;
    char text[64] = {};
    const FT_STATUS listed = FT_ListDevices(reinterpret_cast<void*>(std::uintptr_t{0}), text,
                                            FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
    const std::string said = testing::internal::GetCapturedStderr();

    // The statuses are the driver's as before; the cause is on stderr, once
    // for the device however often it is tried, naming the device by its
    // place as the programs show places, and libusb's error.
    EXPECT_EQ(handle.status, FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(listed, FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(said,
              "USB device 0403:d4c0 at 1-4 refused access: LIBUSB_ERROR_ACCESS, "
              "no permission to open it (is the udev rule installed?)\n");

    // Access granted, nothing more is said.
    bus->refuseOpen(chip, 0);
    testing::internal::CaptureStderr();
    OpenHandle granted;
    EXPECT_EQ(granted.status, FT_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(UsbDriver, NothingIsWrittenWithoutAGoodReadOrWithoutAChange) {
    auto& chip = bus->plug(ControllerImage(), 1, 4);
    OpenHandle handle;
    ASSERT_EQ(handle.status, FT_OK);
    Record record;

    // No read yet on this handle.
    EXPECT_EQ(FT_EE_Program(handle.handle, &record.data), FT_EEPROM_READ_FAILED);
    // Read, change nothing, program: the image is already what is asked for.
    ASSERT_EQ(FT_EE_Read(handle.handle, &record.data), FT_OK);
    EXPECT_EQ(FT_EE_Program(handle.handle, &record.data), FT_OK);
    EXPECT_EQ(chip.requestCount("EEPROM write (0x91)"), 0u);
    EXPECT_EQ(chip.requestCount("set latency (0x09)"), 0u);
    EXPECT_EQ(chip.eeprom(), ControllerImage());

    // A read that fails leaves nothing behind to program either.
    auto corrupt = ControllerImage();
    corrupt[20] ^= 0x40;
    chip.setEeprom(corrupt);
    EXPECT_EQ(FT_EE_Read(handle.handle, &record.data), FT_EEPROM_READ_FAILED);
    record.data.ProductId = 0x6001;
    EXPECT_EQ(FT_EE_Program(handle.handle, &record.data), FT_EEPROM_READ_FAILED);
    EXPECT_EQ(chip.eepromWriteRequests(), 0u);
    EXPECT_EQ(chip.eeprom(), corrupt);
}

// After a program that failed part way the chip no longer matches the read:
// programming again needs a new read, whatever the failure was.
struct ProgramFault {
    const char* name;
    void (*arm)(Ft232rChip&);
    FT_STATUS expected;
};

void PrintTo(const ProgramFault& c, std::ostream* os) { *os << c.name; }

class UsbDriverProgramFault : public UsbFixture,
                              public ::testing::WithParamInterface<ProgramFault> {};

TEST_P(UsbDriverProgramFault, FailsWithItsStatusAndNeedsANewRead) {
    auto& chip = bus->plug(ControllerImage(), 1, 4);
    OpenHandle handle;
    ASSERT_EQ(handle.status, FT_OK);
    Record record;
    ASSERT_EQ(FT_EE_Read(handle.handle, &record.data), FT_OK);
    GetParam().arm(chip);

    record.data.ProductId = 0x6001;
    EXPECT_EQ(FT_EE_Program(handle.handle, &record.data), GetParam().expected);
    const std::size_t writes = chip.eepromWriteRequests();
    EXPECT_EQ(FT_EE_Program(handle.handle, &record.data), FT_EEPROM_READ_FAILED);
    EXPECT_EQ(chip.eepromWriteRequests(), writes);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UsbDriverProgramFault,
    ::testing::Values(ProgramFault{"Unplugged", [](Ft232rChip& c) { c.vanishAfterWrites(2); },
                                   FT_DEVICE_NOT_FOUND},
                      ProgramFault{"WritesStall", [](Ft232rChip& c) { c.setWritesStall(true); },
                                   FT_EEPROM_WRITE_FAILED},
                      ProgramFault{"WritesDoNotStick",
                                   [](Ft232rChip& c) { c.setWritesDoNotStick(true); },
                                   FT_EEPROM_WRITE_FAILED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbDriver, UnpluggedWhileOpenIsNeverOk) {
    auto& chip = bus->plug(ControllerImage(), 1, 4);
    OpenHandle handle;
    ASSERT_EQ(handle.status, FT_OK);
    bus->unplug(chip);
    Record record;
    EXPECT_EQ(FT_EE_Read(handle.handle, &record.data), FT_DEVICE_NOT_FOUND);
    DWORD count = 99;
    EXPECT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(handle.close(), FT_OK);
}

// Descriptions as the API hands them out: Windows-1252, cut to 64 bytes,
// NUL-terminated only when shorter. Bytes past 64 are never touched.
struct DescriptionCase {
    const char* name;
    std::u16string product;
    std::string expected;  // the 64-byte window, up to and with its NUL if any
};

void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.name; }

class UsbDriverDescription : public UsbFixture,
                             public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(UsbDriverDescription, ListedAsTheApiPromises) {
    Identity identity;
    identity.manufacturer = u"Quorvex";
    identity.product = GetParam().product;
    identity.serialNumber = u"Q1000001";
    bus->plug(ControllerImage(), 1, 4, identity);

    std::array<char, 80> buffer;
    buffer.fill('#');
    ASSERT_EQ(FT_ListDevices(reinterpret_cast<void*>(std::uintptr_t{0}), buffer.data(),
                             FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION),
              FT_OK);
    const std::string& expected = GetParam().expected;
    EXPECT_EQ(std::string(buffer.data(), expected.size()), expected);
    EXPECT_EQ(std::string(buffer.data() + 64, 16), std::string(16, '#'));
}

INSTANTIATE_TEST_SUITE_P(
    Strings, UsbDriverDescription,
    ::testing::Values(
        DescriptionCase{"Short", u"Thermo", std::string("Thermo\0", 7)},
        DescriptionCase{"SixtyThree", std::u16string(63, u'x'), std::string(63, 'x') + '\0'},
        DescriptionCase{"SixtyFourNoNul", std::u16string(64, u'y'), std::string(64, 'y')},
        DescriptionCase{"LongerIsCut", std::u16string(70, u'z'), std::string(64, 'z')},
        // é and ° have Windows-1252 bytes, the en dash sits in the 0x80
        // block, Ω has none and a NUL would cut the C string short.
        DescriptionCase{"Windows1252",
                        std::u16string(u"Temp\u00E9rature \u00B0C \u2013 \u03A9\0!", 20),
                        std::string("Temp\xE9rature \xB0"
                                    "C \x96 ?\?!\0",
                                    21)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbDriver, ListsSerialNumbersByIndexAndNothingPastTheEnd) {
    bus->plug(usbtests::UnrelatedCableImage(), 1, 3);
    bus->plug(ControllerImage(), 1, 9);
    char text[64] = {};
    // The old controller first, though the cable has the lower address.
    ASSERT_EQ(FT_ListDevices(reinterpret_cast<void*>(std::uintptr_t{0}), text,
                             FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER),
              FT_OK);
    EXPECT_STREQ(text, "Q1000001");
    ASSERT_EQ(FT_ListDevices(reinterpret_cast<void*>(std::uintptr_t{1}), text,
                             FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER),
              FT_OK);
    EXPECT_STREQ(text, "FT5K2QXA");
    EXPECT_EQ(FT_ListDevices(reinterpret_cast<void*>(std::uintptr_t{2}), text,
                             FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION),
              FT_DEVICE_NOT_FOUND);
}

}  // namespace
