// What the WebUSB backend needs of the browser: the FTDI devices the page
// has been granted, the device chooser, opening and closing a device, and
// control transfers to the device. The browser implementation
// (browser_usb_emscripten.cpp) goes through navigator.usb; tests script it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace d2xx::webusb {

// How the browser answered one request: a transfer's own status ("ok",
// "stall", "babble"), or the name of the error it rejected with
// (DOMException names), or our own "timeout" when it did not settle in time.
enum class Answer {
    Ok,
    Stall,          // the device stalled the request
    Babble,         // the device sent more than asked for
    Disconnected,   // NotFoundError: the device is gone
    TransferError,  // NetworkError: the transfer or the open failed
    AccessDenied,   // SecurityError: the system refused the page the device
    NotOpen,        // InvalidStateError: the device is not open (any more)
    Aborted,        // AbortError: the transfer was cancelled
    Timeout,        // no answer within the time given
    Other,          // anything else
};

// The answer named by the glue's text; unknown names are Other.
Answer parseAnswer(std::string_view name);
// The glue's name of an answer; "other" for Other.
std::string_view answerName(Answer answer);

struct DeviceInfo {
    int id = 0;  // the glue's number for this device, stable while it is plugged in
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t bcdDevice = 0;  // deviceVersion as BCD, 0x0600 for an FT232R
    // As the browser read them from the device; nothing if it has none.
    std::optional<std::u16string> productName;
    std::optional<std::u16string> serialNumber;
};

struct ControlSetup {
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
};

// A vendor device chooser filter.
struct DeviceFilter {
    std::uint16_t vendorId;
    std::uint16_t productId;
};

class BrowserUsb {
public:
    virtual ~BrowserUsb() = default;
    // Whether the browser offers WebUSB at all.
    virtual bool available() = 0;
    // The granted devices with this vendor id, in the browser's order.
    virtual Answer grantedDevices(std::uint16_t vendorId, std::vector<DeviceInfo>& out) = 0;
    // Show the browser's chooser with these filters; Ok when the user chose
    // a device, with `chosen` its number (DeviceInfo::id), Disconnected
    // (NotFoundError) when they cancelled.
    virtual Answer chooseDevice(std::span<const DeviceFilter> filters, int& chosen) = 0;
    virtual Answer open(int id) = 0;
    virtual Answer close(int id) = 0;
    // Vendor requests to the device recipient: no interface is claimed.
    // `received` is how many bytes arrived (at most data.size()).
    virtual Answer vendorIn(int id, const ControlSetup& setup, std::span<std::uint8_t> data,
                            std::size_t& received) = 0;
    virtual Answer vendorOut(int id, const ControlSetup& setup) = 0;
    // Many 2-byte vendor IN requests at once, all sent before the first
    // answer is awaited: request `request`, value 0, index indices[i],
    // answered in answers[i] and, for Ok, values[i] (little-endian word) and
    // received[i] bytes.
    virtual void vendorInWords(int id, std::uint8_t request, std::span<const std::uint16_t> indices,
                               std::span<Answer> answers, std::span<std::uint16_t> values,
                               std::span<std::size_t> received) = 0;
    // Whether the device is still plugged in, as far as the browser knows,
    // asked after a transfer failed: a device still listed is given a
    // moment to be reported gone, as a browser tells of an unplug only
    // after the transfers it broke have failed.
    virtual bool connected(int id) = 0;
};

}  // namespace d2xx::webusb
