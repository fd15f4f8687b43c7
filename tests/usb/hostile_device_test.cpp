// Devices that answer badly: malformed string descriptors and EEPROM reads
// that stall, come back short or meet an unplug. Each is a failed call with
// a clear status, never a cut or empty name and never a write.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "LookForDevice.h"
#include "UpgradeController.h"
#include "d2xx.h"
#include "usb_fixture.h"

namespace {

using usbemu::RequestFault;
using usbtests::ControllerImage;
using usbtests::UsbFixture;
using Bytes = std::vector<std::uint8_t>;
using Seen = std::vector<std::string>;

constexpr std::uint8_t kLanguages = 0;
constexpr std::uint8_t kProduct = 2;
constexpr std::uint8_t kSerialNumber = 3;

struct DescriptorCase {
    const char* name;
    std::uint8_t index;
    Bytes bytes;
    FT_STATUS expected;
    std::string listed;  // when FT_OK
};

class HostileDevice : public UsbFixture {
protected:
    void Fresh() {
        TearDown();
        SetUp();
    }
};

TEST_F(HostileDevice, AMalformedStringDescriptorIsAFailedRead) {
    const DescriptorCase cases[] = {
        {"bLength 0", kProduct, {0, 3, 'Q', 0}, FT_IO_ERROR, ""},
        {"bLength 1", kProduct, {1, 3}, FT_IO_ERROR, ""},
        {"odd length", kProduct, {7, 3, 'A', 0, 'B', 0, 'C'}, FT_IO_ERROR, ""},
        {"bLength beyond the data", kProduct, {20, 3, 'A', 0, 'B', 0}, FT_IO_ERROR, ""},
        {"data beyond bLength", kProduct, {4, 3, 'A', 0, 'B', 0}, FT_IO_ERROR, ""},
        {"not a string descriptor", kProduct, {6, 2, 'A', 0, 'B', 0}, FT_IO_ERROR, ""},
        {"header byte only", kProduct, {6}, FT_IO_ERROR, ""},
        {"languages: bLength 2", kLanguages, {2, 3}, FT_IO_ERROR, ""},
        {"languages: odd length", kLanguages, {5, 3, 0x09, 0x04, 0}, FT_IO_ERROR, ""},
        {"languages: bLength beyond the data", kLanguages, {6, 3, 0x09, 0x04}, FT_IO_ERROR, ""},
        {"languages: not a string descriptor", kLanguages, {4, 2, 0x09, 0x04}, FT_IO_ERROR, ""},
        // Well formed, for contrast: an empty string and two languages.
        {"empty string", kProduct, {2, 3}, FT_OK, ""},
        {"two languages",
         kLanguages,
         {6, 3, 0x09, 0x04, 0x07, 0x04},
         FT_OK,
         "USB Temperature Controller"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        auto& chip = bus->plug(ControllerImage(), 1, 4);
        chip.setStringDescriptor(c.index, c.bytes);

        std::array<char, 64> buffer;
        buffer.fill('#');
        EXPECT_EQ(FT_ListDevices(reinterpret_cast<void*>(std::uintptr_t{0}), buffer.data(),
                                 FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION),
                  c.expected);
        if (c.expected == FT_OK) {
            EXPECT_EQ(std::string(buffer.data()), c.listed);
        } else {
            EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(64, '#'))
                << "a failed read must leave the caller's buffer alone";
        }
    }
}

TEST_F(HostileDevice, LookForDeviceShowsTheFailedDescriptionRead) {
    auto& chip = bus->plug(ControllerImage(), 1, 4);
    chip.setStringDescriptor(kProduct, {7, 3, 'A', 0, 'B', 0, 'C'});
    workflow::LookForDevice();
    EXPECT_EQ(TakeSeen(), (Seen{"error: GetFTDeviceDescription - General IO error...",
                                "info: Found Controller: ", "upgrade: on"}));
}

TEST_F(HostileDevice, AMalformedSerialNumberIsNotTheController) {
    auto& chip = bus->plug(ControllerImage(), 1, 4);
    // "Q1000001" with a bLength that claims one character less.
    chip.setStringDescriptor(
        kSerialNumber, {16, 3, 'Q', 0, '1', 0, '0', 0, '0', 0, '0', 0, '0', 0, '0', 0, '1', 0});
    workflow::UpgradeController();
    EXPECT_EQ(TakeSeen(), (Seen{"error: Open_USB_Device_By_Serial_Number - Device not found...",
                                "info: Error Opening"}));
    EXPECT_EQ(chip.requestCount("EEPROM read (0x90)"), 0u);
    EXPECT_EQ(chip.eepromWriteRequests(), 0u);
}

TEST_F(HostileDevice, AnEepromReadThatKeepsFailingReadsNothingAndWritesNothing) {
    struct Case {
        const char* name;
        std::size_t passBefore;
        RequestFault fault;
        std::string error;
    };
    const Case cases[] = {
        {"stalls from the first word", 0, RequestFault::Stall, "EEPROM read failed..."},
        {"stalls from the last word", 63, RequestFault::Stall, "EEPROM read failed..."},
        {"short from word 10", 10, RequestFault::Short, "EEPROM read failed..."},
        {"unplugged at the first word", 0, RequestFault::Unplug, "Device not found..."},
        {"unplugged at the last word", 63, RequestFault::Unplug, "Device not found..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        auto& chip = bus->plug(ControllerImage(), 1, 4);
        chip.failRequests("EEPROM read (0x90)", c.passBefore, c.fault, true);
        workflow::UpgradeController();
        EXPECT_EQ(TakeSeen(), (Seen{"error: FT_EE_Read  - " + c.error, "status: 0",
                                    "info: USB device not recognized"}));
        EXPECT_EQ(chip.eepromWriteRequests(), 0u);
        EXPECT_EQ(chip.eeprom(), ControllerImage());
    }
}

}  // namespace
