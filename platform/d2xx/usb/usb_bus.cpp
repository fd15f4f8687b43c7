#include "usb_bus.h"

#include <libusb.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <tuple>

#include "ft232r.h"
#include "location_id.h"
#include "string_descriptor.h"
#include "usb_status.h"

namespace d2xx::usb {
namespace {

// One line on standard error for a refused open: which device, where it is
// plugged in (named as the programs name places: "1-5"), libusb's own name
// for the error, and what usually causes it. Said once per device and
// error while the device stays plugged in (its bus address is new each time
// it is plugged in), however often a program tries it: a watch that looks
// at the bus every few seconds says it once.
void reportRefusedAccess(libusb_device* device, int error) {
    static std::mutex lock;
    static std::set<std::tuple<unsigned, unsigned, int>> said;
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!said.emplace(libusb_get_bus_number(device), libusb_get_device_address(device), error)
                 .second) {
            return;
        }
    }
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(device, &descriptor);
    const char* cause = error == LIBUSB_ERROR_ACCESS
                            ? "no permission to open it (is the udev rule installed?)"
                            : "another program or driver holds it";
    const auto place = location::decode(locationOf(device));
    const std::string where = place ? location::format(*place)
                                    : "bus " + std::to_string(libusb_get_bus_number(device)) +
                                          " address " +
                                          std::to_string(libusb_get_device_address(device));
    std::fprintf(stderr, "USB device %04x:%04x at %s refused access: %s, %s\n", descriptor.idVendor,
                 descriptor.idProduct, where.c_str(), libusbErrorName(error), cause);
}

}  // namespace

void HandleCloser::operator()(libusb_device_handle* handle) const { libusb_close(handle); }

FT_STATUS UsbContext::open() {
    const int result = libusb_init(&context_);
    if (result != LIBUSB_SUCCESS) {
        context_ = nullptr;
        return statusFromLibusb(result);
    }
    return FT_OK;
}

UsbContext::~UsbContext() {
    if (context_ != nullptr) libusb_exit(context_);
}

FT_STATUS FtdiDeviceList::scan(libusb_context* context) {
    libusb_device** all = nullptr;
    const ssize_t count = libusb_get_device_list(context, &all);
    if (count < 0) return statusFromLibusb(static_cast<int>(count));
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(all[i], &descriptor) != LIBUSB_SUCCESS) continue;
        if (descriptor.idVendor != ft232r::kVendorId) continue;
        devices_.push_back(libusb_ref_device(all[i]));
    }
    libusb_free_device_list(all, 1);
    std::sort(devices_.begin(), devices_.end(), [](libusb_device* a, libusb_device* b) {
        const auto placeA = std::make_pair(libusb_get_bus_number(a), libusb_get_device_address(a));
        const auto placeB = std::make_pair(libusb_get_bus_number(b), libusb_get_device_address(b));
        return placeA < placeB;
    });
    return FT_OK;
}

FtdiDeviceList::~FtdiDeviceList() {
    for (auto* device : devices_) libusb_unref_device(device);
}

FT_STATUS openDevice(libusb_device* device, DeviceHandle& out, int* error) {
    libusb_device_handle* raw = nullptr;
    const int result = libusb_open(device, &raw);
    if (result != LIBUSB_SUCCESS) {
        if (error != nullptr) *error = result;
        if (result == LIBUSB_ERROR_ACCESS || result == LIBUSB_ERROR_BUSY) {
            reportRefusedAccess(device, result);
        }
        return statusFromLibusb(result);
    }
    out.reset(raw);
    return FT_OK;
}

DWORD locationOf(libusb_device* device) {
    // One more than a location id holds, so that a deeper place is seen as
    // such rather than cut short.
    std::array<std::uint8_t, location::kMaxPorts + 1> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    if (depth <= 0) return 0;
    location::Place place{libusb_get_bus_number(device), {}};
    for (int i = 0; i < depth; ++i) place.ports.push_back(ports[static_cast<std::size_t>(i)]);
    return location::encode(place);
}

FT_STATUS readDeviceString(libusb_device* device, libusb_device_handle* handle, DeviceString which,
                           std::string& out) {
    libusb_device_descriptor descriptor{};
    if (const int result = libusb_get_device_descriptor(device, &descriptor); result != 0) {
        return statusFromLibusb(result);
    }
    const std::uint8_t index =
        which == DeviceString::Description ? descriptor.iProduct : descriptor.iSerialNumber;
    if (index == 0) {
        out.clear();
        return FT_OK;
    }

    // String descriptor 0 lists the languages; ask in the first one.
    std::array<unsigned char, 255> bytes{};
    int received = libusb_get_string_descriptor(handle, 0, 0, bytes.data(), bytes.size());
    if (received < 0) return statusFromLibusb(received);
    const auto language =
        parseLanguageDescriptor(std::span<const std::uint8_t>(bytes.data(), received));
    if (!language) return FT_IO_ERROR;

    received = libusb_get_string_descriptor(handle, index, *language, bytes.data(), bytes.size());
    if (received < 0) return statusFromLibusb(received);
    const auto text = parseStringDescriptor(std::span<const std::uint8_t>(bytes.data(), received));
    if (!text) return FT_IO_ERROR;
    out = descriptorTextToCp1252(*text);
    return FT_OK;
}

}  // namespace d2xx::usb
