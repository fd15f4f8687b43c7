// BrowserUsb on navigator.usb (emscripten builds only).
#pragma once

#include "browser_usb.h"

namespace d2xx::webusb {

class EmscriptenUsb final : public BrowserUsb {
public:
    bool available() override;
    Answer grantedDevices(std::uint16_t vendorId, std::vector<DeviceInfo>& out) override;
    Answer chooseDevice(std::span<const DeviceFilter> filters, int& chosen) override;
    Answer open(int id) override;
    Answer close(int id) override;
    Answer vendorIn(int id, const ControlSetup& setup, std::span<std::uint8_t> data,
                    std::size_t& received) override;
    Answer vendorOut(int id, const ControlSetup& setup) override;
    bool connected(int id) override;
    void vendorInWords(int id, std::uint8_t request, std::span<const std::uint16_t> indices,
                       std::span<Answer> answers, std::span<std::uint16_t> values,
                       std::span<std::size_t> received) override;
};

// The page's one browser, and the backend on it (the driver's default).
BrowserUsb& TheBrowser();
class WebUsbBackend;
WebUsbBackend& PageBackend();

}  // namespace d2xx::webusb
