#include "ft232r_eeprom.h"

#include <libusb.h>

#include "usb_status.h"

// Writing: only the word pairs that change, through the chip's EEPROM write
// request on our own handle, rather than libftdi's full-image write:
//  - a full write sends every word of the image. Changing the product id
//    touches two words, the id (word 2) and the checksum (word 63); between
//    them the chip holds a new id under an old checksum, a window of about
//    60 writes when all words go out and of 2 pairs here. Cells that do not
//    change are not worn either.
//  - A genuine FT232R latches a word written to an even address and
//    commits it together with the following odd word; a lone even write
//    never reaches the cells. So every changed word goes out with its pair
//    partner, even word first: correct for the genuine part and for chips
//    that commit each word as it comes.
// Before the writes go the requests libftdi sends ahead of its own EEPROM
// writes (purge, modem status poll, latency timer 0x77), a sequence taken
// from a trace of the vendor's programmer. Whether the chip needs them is
// not documented, so we keep them; they are vendor requests to the device
// like the EEPROM's own, need no claimed interface, and go out only when
// something is to be written.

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
constexpr std::uint16_t kPreambleLatency = 0x77;
// An EEPROM request takes the chip a few milliseconds. A second is ample,
// and bounds what a silent chip costs: kAttempts seconds per request.
constexpr unsigned kTimeoutMs = 1000;
constexpr std::size_t kPreambleSteps = 3;

}  // namespace

FT_STATUS EepromPort::readWord(std::uint16_t address, std::uint16_t& value) {
    unsigned char bytes[2] = {};
    const int result =
        libusb_control_transfer(device_, kVendorIn, kReadEeprom, 0, address, bytes, 2, kTimeoutMs);
    if (result < 0) return statusFromLibusb(result, Operation::EepromRead);
    if (result != 2) return FT_EEPROM_READ_FAILED;
    value = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    return FT_OK;
}

FT_STATUS EepromPort::writeWord(std::uint16_t address, std::uint16_t value) {
    const int result = libusb_control_transfer(device_, kVendorOut, kWriteEeprom, value, address,
                                               nullptr, 0, kTimeoutMs);
    return result < 0 ? statusFromLibusb(result, Operation::EepromWrite) : FT_OK;
}

std::size_t EepromPort::preambleSteps() const { return kPreambleSteps; }

FT_STATUS EepromPort::preambleStep(std::size_t step) {
    const auto index = static_cast<std::uint16_t>(sioIndex_);
    int result = 0;
    switch (step) {
        case 0:
            result = libusb_control_transfer(device_, kVendorOut, kReset, 0, index, nullptr, 0,
                                             kTimeoutMs);
            break;
        case 1: {
            unsigned char modemStatus[2] = {};
            result = libusb_control_transfer(device_, kVendorIn, kPollModemStatus, 0, index,
                                             modemStatus, 2, kTimeoutMs);
            break;
        }
        case 2:
            result = libusb_control_transfer(device_, kVendorOut, kSetLatencyTimer,
                                             kPreambleLatency, index, nullptr, 0, kTimeoutMs);
            break;
        default:
            return FT_INVALID_PARAMETER;
    }
    return result < 0 ? statusFromLibusb(result) : FT_OK;
}

}  // namespace d2xx::usb::ft232r
