// The FT232R's internal EEPROM through the browser: word reads (vendor
// request 0x90, IN) and word writes (0x91, OUT) to the device recipient,
// which needs no claimed interface. The order, retries, undoing and
// read-back are the shared ones of ee_program.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "browser_usb.h"
#include "d2xx.h"
#include "ee_program.h"
#include "webusb_status.h"

namespace d2xx::webusb {

class EepromPort final : public eeprom::WordPort {
public:
    // `changing`: the port of a change (FT_EE_Program), whose reads of an
    // even word are a pair's check or confirmation.
    EepromPort(BrowserUsb& usb, int device, bool changing = false)
        : usb_(usb), device_(device), changing_(changing) {}

    // A stalled or short read is FT_EEPROM_READ_FAILED, a stalled write
    // FT_EEPROM_WRITE_FAILED, an unplugged chip FT_DEVICE_NOT_FOUND.
    FT_STATUS readWord(std::uint16_t address, std::uint16_t& value) override;
    FT_STATUS writeWord(std::uint16_t address, std::uint16_t value) override;
    // A stalled request is FT_IO_ERROR.
    FT_STATUS readLatencyTimer(std::uint8_t& milliseconds) override;
    FT_STATUS writeLatencyTimer(std::uint8_t milliseconds) override;

private:
    // Read words [from, to) at once into `ahead_`.
    void readAhead(std::uint16_t from, std::uint16_t to);
    FT_STATUS failed(Answer answer, Operation operation);

    BrowserUsb& usb_;
    int device_;
    bool changing_;
    // Words read ahead and not yet taken: each request's answer, kept
    // until its word is asked for, dropped by any write.
    struct Ahead {
        Answer answer = Answer::Other;
        std::uint16_t value = 0;
        std::size_t received = 0;
    };
    std::array<std::optional<Ahead>, eeprom::kWordCount> ahead_{};
    bool afterWrite_ = false;  // the last request was a write
};

}  // namespace d2xx::webusb
