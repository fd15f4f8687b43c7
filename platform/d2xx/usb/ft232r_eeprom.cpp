#include "ft232r_eeprom.h"

#include <libusb.h>

#include "usb_status.h"

// Writing: only the words that change, through the chip's EEPROM write
// request on our own handle, rather than libftdi's ftdi_write_eeprom:
//  - ftdi_write_eeprom writes every word of the image. Changing the
//    product id touches two words, the id (word 2) and the checksum (word
//    63); between them the chip holds a new id under an old checksum, a
//    window of about 60 writes when all words go out and of 2 here. Cells
//    that do not change are not worn either.
//  - ftdi_write_eeprom_location refuses the FT232R, and the full write
//    needs ftdi_eeprom_* state built for the connected chip that we do not
//    otherwise use.
//  - A genuine FT232R latches a word written to an even address and
//    commits it together with the following odd word; a lone even write
//    never reaches the cells. So every changed word goes out with its pair
//    partner, even word first: correct for the genuine part and for chips
//    that commit each word as it comes.
// Before the writes go the requests libftdi sends ahead of its own EEPROM
// writes (reset, modem status poll, latency timer 0x77), a sequence taken
// from a trace of the vendor's programmer. Whether the chip needs them is
// not documented, so we keep them.

namespace d2xx::usb::ft232r {
namespace {

// bmRequestType of FTDI's vendor requests to the device, out and in.
constexpr std::uint8_t kVendorOut = 0x40;
constexpr std::uint8_t kVendorIn = 0xC0;
constexpr std::uint8_t kReset = 0x00;
constexpr std::uint8_t kPollModemStatus = 0x05;
constexpr std::uint8_t kSetLatencyTimer = 0x09;
constexpr std::uint8_t kReadEeprom = 0x90;
constexpr std::uint8_t kWriteEeprom = 0x91;
constexpr unsigned kTimeoutMs = 5000;  // libftdi's default

FT_STATUS readWords(libusb_device_handle* device, eeprom::Image& out, Operation operation) {
    for (std::uint16_t word = 0; word < eeprom::kWordCount; ++word) {
        unsigned char bytes[2] = {};
        const int result =
            libusb_control_transfer(device, kVendorIn, kReadEeprom, 0, word, bytes, 2, kTimeoutMs);
        if (result < 0) return statusFromLibusb(result, operation);
        if (result != 2) {
            return operation == Operation::EepromRead ? FT_EEPROM_READ_FAILED
                                                      : FT_EEPROM_WRITE_FAILED;
        }
        out[2 * word] = bytes[0];
        out[2 * word + 1] = bytes[1];
    }
    return FT_OK;
}

FT_STATUS vendorOut(libusb_device_handle* device, std::uint8_t request, std::uint16_t value,
                    std::uint16_t index, Operation operation) {
    const int result =
        libusb_control_transfer(device, kVendorOut, request, value, index, nullptr, 0, kTimeoutMs);
    return result < 0 ? statusFromLibusb(result, operation) : FT_OK;
}

}  // namespace

FT_STATUS readImage(libusb_device_handle* device, eeprom::Image& out) {
    return readWords(device, out, Operation::EepromRead);
}

FT_STATUS readBack(libusb_device_handle* device, eeprom::Image& out) {
    return readWords(device, out, Operation::EepromWrite);
}

std::vector<std::uint16_t> plannedWrites(const eeprom::Image& current,
                                         const eeprom::Image& target) {
    std::vector<std::uint16_t> addresses;
    for (std::uint16_t even = 0; even < eeprom::kWordCount; even += 2) {
        const std::uint16_t odd = even + 1;
        if (eeprom::word(current, even) == eeprom::word(target, even) &&
            eeprom::word(current, odd) == eeprom::word(target, odd)) {
            continue;
        }
        addresses.push_back(even);
        addresses.push_back(odd);
    }
    return addresses;
}

FT_STATUS writeChanges(libusb_device_handle* device, int sioIndex, const eeprom::Image& current,
                       const eeprom::Image& target) {
    const auto addresses = plannedWrites(current, target);
    if (addresses.empty()) return FT_OK;

    const auto index = static_cast<std::uint16_t>(sioIndex);
    if (const FT_STATUS status = vendorOut(device, kReset, 0, index, Operation::General)) {
        return status;
    }
    unsigned char modemStatus[2] = {};
    if (const int result = libusb_control_transfer(device, kVendorIn, kPollModemStatus, 0, index,
                                                   modemStatus, 2, kTimeoutMs);
        result < 0) {
        return statusFromLibusb(result);
    }
    if (const FT_STATUS status =
            vendorOut(device, kSetLatencyTimer, 0x77, index, Operation::General)) {
        return status;
    }

    for (const std::uint16_t word : addresses) {
        if (const FT_STATUS status = vendorOut(device, kWriteEeprom, eeprom::word(target, word),
                                               word, Operation::EepromWrite)) {
            return status;
        }
    }
    return FT_OK;
}

}  // namespace d2xx::usb::ft232r
