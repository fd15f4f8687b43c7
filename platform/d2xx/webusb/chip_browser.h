// The browser's USB with a simulated FT232R behind it: the chip's EEPROM
// and latency timer requests answered by the chip model (chip_eeprom.h), as
// the chip answers them over USB. The page warms up on one before the
// user's first press; the WebUSB backend's tests build their browsers on the
// same answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "browser_usb.h"
#include "chip_eeprom.h"
#include "ee_bytes.h"

namespace d2xx::webusb {

// A vendor request to the device, answered as an FT232R answers it: an
// EEPROM word read (0x90, 2 bytes) or write (0x91), or interface A's
// latency timer read (0x0A, 1 byte) or set (0x09); any other request
// stalls. A request that meets the chip unplugged is Disconnected.
Answer chipVendorIn(sim::ChipEeprom& chip, const ControlSetup& setup, std::span<std::uint8_t> data,
                    std::size_t& received);
Answer chipVendorOut(sim::ChipEeprom& chip, const ControlSetup& setup);

// A run of 2-byte word reads (BrowserUsb::vendorInWords) answered one
// vendorIn at a time, as a browser that answers each transfer on its own.
void vendorInWordsOneByOne(BrowserUsb& usb, int id, std::uint8_t request,
                           std::span<const std::uint16_t> indices, std::span<Answer> answers,
                           std::span<std::uint16_t> values, std::span<std::size_t> received);

// A browser that has been granted one device, a chip with `image`, which
// enumerates with the ids and strings its image holds, as a real one does.
// Its chooser picks that device.
class ChipBrowser final : public BrowserUsb {
public:
    explicit ChipBrowser(const eeprom::Image& image);

    bool available() override { return true; }
    Answer grantedDevices(std::uint16_t vendorId, std::vector<DeviceInfo>& out) override;
    Answer chooseDevice(std::span<const DeviceFilter> filters, int& chosen) override;
    Answer open(int id) override;
    Answer close(int id) override;
    Answer vendorIn(int id, const ControlSetup& setup, std::span<std::uint8_t> data,
                    std::size_t& received) override;
    Answer vendorOut(int id, const ControlSetup& setup) override;
    void vendorInWords(int id, std::uint8_t request, std::span<const std::uint16_t> indices,
                       std::span<Answer> answers, std::span<std::uint16_t> values,
                       std::span<std::size_t> received) override;
    bool connected(int id) override;

    const sim::ChipEeprom& chip() const { return chip_; }

private:
    // Why a request to device `id` cannot reach the chip, if it cannot.
    std::optional<Answer> refusal(int id) const;

    sim::ChipEeprom chip_;
    DeviceInfo info_;
    bool opened_ = false;
    bool gone_ = false;
};

}  // namespace d2xx::webusb
