// The FTDI devices on the USB bus, as libusb sees them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "d2xx.h"

struct libusb_context;
struct libusb_device;

namespace d2xx::usb {

constexpr std::uint16_t kFtdiVendorId = 0x0403;

// A libusb context of its own; libusb scans the bus when it starts, so a
// fresh context sees the devices plugged in right now.
class UsbContext {
public:
    // FT_OK, or the status libusb's start-up failed with.
    FT_STATUS open();
    ~UsbContext();
    libusb_context* get() const { return context_; }

private:
    libusb_context* context_ = nullptr;
};

// Every device with FTDI's vendor id, whatever its product id, in the
// driver's order: by bus number, then by address.
class FtdiDeviceList {
public:
    // FT_OK, or the status the enumeration failed with.
    FT_STATUS scan(libusb_context* context);
    ~FtdiDeviceList();

    std::size_t size() const { return devices_.size(); }
    libusb_device* operator[](std::size_t index) const { return devices_[index]; }

private:
    std::vector<libusb_device*> devices_;  // one reference each
};

enum class DeviceString { Description, SerialNumber };

// The device's product or serial number string descriptor as 8-bit
// Windows-1252 text, read through a handle opened for the purpose. Empty
// if the device has no such string. Characters outside Windows-1252, and
// NUL, read as '?'.
FT_STATUS readDeviceString(libusb_device* device, DeviceString which, std::string& out);

}  // namespace d2xx::usb
