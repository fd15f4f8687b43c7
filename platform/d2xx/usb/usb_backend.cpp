// libusb as a backend of the driver core: the FTDI devices as libusb lists
// them, opened for control requests only, their strings read from their
// descriptors, and the FT232R's EEPROM requests (ft232r_eeprom.cpp).
// Opening a chip opens its device node and nothing more: no interface is
// claimed, no kernel driver detached, the chip is neither reset nor given a
// baud rate, so a serial port the kernel serves stays with whoever uses it.
#include "usb_backend.h"

#include <libusb.h>

#include <memory>
#include <utility>

#include "driver_backend.h"
#include "ft232r.h"
#include "ft232r_eeprom.h"
#include "usb_bus.h"
#include "usb_status.h"

namespace d2xx::usb {
namespace {

// One look at the bus: a libusb context of its own (libusb scans the bus
// when a context starts) and the FTDI devices it found. The devices listed
// from it and the chips opened from it share it; it ends with the last.
struct Scan {
    UsbContext context;
    FtdiDeviceList devices;
};

std::uint64_t keyOf(libusb_device* device) {
    return (std::uint64_t{libusb_get_bus_number(device)} << 8) | libusb_get_device_address(device);
}

class UsbChip final : public OpenChip {
public:
    UsbChip(std::shared_ptr<Scan> scan, libusb_device* device, DeviceHandle handle)
        : scan_(std::move(scan)), device_(device), handle_(std::move(handle)) {}

    std::unique_ptr<eeprom::WordPort> port() override {
        return std::make_unique<ft232r::EepromPort>(handle_.get(), d2xx::ft232r::kInterfaceA);
    }
    FT_STATUS readStrings(std::string& description, std::string& serialNumber) override {
        if (const FT_STATUS status =
                readDeviceString(device_, handle_.get(), DeviceString::Description, description);
            status != FT_OK) {
            return status;
        }
        return readDeviceString(device_, handle_.get(), DeviceString::SerialNumber, serialNumber);
    }

private:
    std::shared_ptr<Scan> scan_;  // declared first: the handle is closed before the context
    libusb_device* device_;
    DeviceHandle handle_;
};

class UsbBackend final : public Backend {
public:
    FT_STATUS enumerate(std::vector<FoundDevice>& out) override {
        auto scan = std::make_shared<Scan>();
        if (const FT_STATUS status = scan->context.open(); status != FT_OK) return status;
        if (const FT_STATUS status = scan->devices.scan(scan->context.get()); status != FT_OK) {
            return status;
        }
        for (std::size_t i = 0; i < scan->devices.size(); ++i) {
            libusb_device* device = scan->devices[i];
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) continue;
            FoundDevice found;
            found.key = keyOf(device);
            found.token = scan;
            found.vendorId = descriptor.idVendor;
            found.productId = descriptor.idProduct;
            found.type = deviceTypeOf(descriptor.bcdDevice);
            found.location = locationOf(device);
            // The strings need the device opened: the core asks when it must.
            out.push_back(std::move(found));
        }
        return FT_OK;
    }

    FT_STATUS open(const FoundDevice& found, std::unique_ptr<OpenChip>& out,
                   Refusal& refusal) override {
        const auto scan = std::static_pointer_cast<Scan>(found.token);
        if (!scan) return FT_DEVICE_NOT_FOUND;
        for (std::size_t i = 0; i < scan->devices.size(); ++i) {
            libusb_device* device = scan->devices[i];
            if (keyOf(device) != found.key) continue;
            DeviceHandle handle;
            int error = 0;
            if (const FT_STATUS status = openDevice(device, handle, &error); status != FT_OK) {
                if (status == FT_DEVICE_NOT_OPENED) {
                    refusal.cause = error == LIBUSB_ERROR_ACCESS ? Refusal::Cause::Denied
                                    : error == LIBUSB_ERROR_BUSY ? Refusal::Cause::Busy
                                                                 : Refusal::Cause::Other;
                    refusal.detail = libusbErrorName(error);
                }
                return status;
            }
            out = std::make_unique<UsbChip>(scan, device, std::move(handle));
            return FT_OK;
        }
        return FT_DEVICE_NOT_FOUND;
    }
};

}  // namespace

Backend& backend() {
    static UsbBackend instance;
    return instance;
}

}  // namespace d2xx::usb
