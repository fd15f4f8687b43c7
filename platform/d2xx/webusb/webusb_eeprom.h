// The FT232R's internal EEPROM through the browser: word reads (vendor
// request 0x90, IN) and word writes (0x91, OUT) to the device recipient,
// which needs no claimed interface. The order, retries, undoing and
// read-back are the shared ones of ee_program.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "browser_usb.h"
#include "d2xx.h"
#include "webusb_status.h"
#include "word_port.h"

namespace d2xx::webusb {

class EepromPort final : public eeprom::WordPort {
public:
    EepromPort(BrowserUsb& usb, int device) : usb_(usb), device_(device) {}

    // A stalled or short read is FT_EEPROM_READ_FAILED, a stalled write
    // FT_EEPROM_WRITE_FAILED, an unplugged chip FT_DEVICE_NOT_FOUND.
    FT_STATUS readWord(std::uint16_t address, std::uint16_t& value) override;
    // The words' requests sent together, their answers handed out in order.
    void readWords(std::uint16_t first, std::uint16_t count, const TakeWord& take) override;
    FT_STATUS writeWord(std::uint16_t address, std::uint16_t value) override;
    // A stalled request is FT_IO_ERROR.
    FT_STATUS readLatencyTimer(std::uint8_t& milliseconds) override;
    FT_STATUS writeLatencyTimer(std::uint8_t milliseconds) override;

private:
    FT_STATUS readStatus(Answer answer, std::size_t received);
    FT_STATUS failed(Answer answer, Operation operation);

    BrowserUsb& usb_;
    int device_;
    bool reopened_ = false;  // the device was closed and opened again
};

}  // namespace d2xx::webusb
