// The FT232R's internal EEPROM over USB: word reads (vendor request 0x90)
// and word writes (0x91) on an open device handle, and the requests that
// go before the first write. The order, retries and undoing are the shared
// ones of ee_program.h.
#pragma once

#include <cstdint>

#include "d2xx.h"
#include "ee_program.h"

struct libusb_device_handle;

namespace d2xx::usb::ft232r {

class EepromPort final : public eeprom::WordPort {
public:
    // `sioIndex` is the interface index FTDI's serial requests address.
    EepromPort(libusb_device_handle* device, int sioIndex) : device_(device), sioIndex_(sioIndex) {}

    // A stalled or short read is FT_EEPROM_READ_FAILED, a stalled write
    // FT_EEPROM_WRITE_FAILED, an unplugged chip FT_DEVICE_NOT_FOUND.
    FT_STATUS readWord(std::uint16_t address, std::uint16_t& value) override;
    FT_STATUS writeWord(std::uint16_t address, std::uint16_t value) override;
    std::size_t preambleSteps() const override;
    FT_STATUS preambleStep(std::size_t step) override;

private:
    libusb_device_handle* device_;
    int sioIndex_;
};

}  // namespace d2xx::usb::ft232r
