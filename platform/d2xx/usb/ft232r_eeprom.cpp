#include "ft232r_eeprom.h"

#include <libusb.h>

#include "ft232r.h"
#include "usb_status.h"

// Writing: only the word pairs that change, through the chip's EEPROM write
// request on our own handle, rather than libftdi's full-image write:
//  - a full write sends every word of the image. Changing the product id
//    touches two words, the id (word 2) and the checksum (word 63); between
//    them the chip holds a new id under an old checksum, a window of about
//    60 writes when all words go out and of 2 pairs here. Cells that do not
//    change are not worn either.
//  - The chip commits words in pairs, so every changed word goes out with
//    its pair partner, in the order ee_program.cpp gives and says why.
// Around the writes, the latency timer (ee_program.cpp says why) and
// nothing else. A SIO reset and a modem status poll also appear in traces
// of the vendor's programmer, but the EEPROM requests do not need them (a
// libftdi maintainer judged them unnecessary when FT232R EEPROM writing was
// added there), and the reset would clear DTR and RTS, turn flow control
// off and purge both buffers (as the Linux kernel's ftdi_sio.h documents
// it), none of which can be read back and put back. These are vendor
// requests to the device like the EEPROM's own: they need no claimed
// interface.

namespace d2xx::usb::ft232r {
namespace {

using namespace d2xx::ft232r;

// An EEPROM request takes the chip a few milliseconds. A second is ample,
// and bounds what a silent chip costs: kAttempts seconds per request.
constexpr unsigned kTimeoutMs = 1000;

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

FT_STATUS EepromPort::readLatencyTimer(std::uint8_t& milliseconds) {
    unsigned char latency = 0;
    const int result = libusb_control_transfer(device_, kVendorIn, kGetLatencyTimer, 0, sioIndex(),
                                               &latency, 1, kTimeoutMs);
    if (result < 0) return statusFromLibusb(result);
    if (result != 1) return FT_IO_ERROR;
    milliseconds = latency;
    return FT_OK;
}

FT_STATUS EepromPort::writeLatencyTimer(std::uint8_t milliseconds) {
    const int result = libusb_control_transfer(device_, kVendorOut, kSetLatencyTimer, milliseconds,
                                               sioIndex(), nullptr, 0, kTimeoutMs);
    return result < 0 ? statusFromLibusb(result) : FT_OK;
}

}  // namespace d2xx::usb::ft232r
