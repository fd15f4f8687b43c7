// The FT232R's internal EEPROM over USB: word reads (vendor request 0x90)
// and word writes (0x91) on an open device handle, and the latency timer
// setting the writes go out with, put back afterwards. The order, retries
// and undoing are the shared ones of ee_program.h.
#pragma once

#include <cstdint>
#include <optional>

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
    // Step 0 reads the latency timer, step 1 sets it to 0x77;
    // restoreAfterWrites() sets it back to what step 0 read.
    std::size_t preambleSteps() const override;
    FT_STATUS preambleStep(std::size_t step) override;
    FT_STATUS restoreAfterWrites() override;

private:
    std::uint16_t sioIndex() const { return static_cast<std::uint16_t>(sioIndex_); }
    FT_STATUS setLatency(std::uint16_t latency);

    libusb_device_handle* device_;
    int sioIndex_;
    std::optional<std::uint8_t> savedLatency_;
};

}  // namespace d2xx::usb::ft232r
