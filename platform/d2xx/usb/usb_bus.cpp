#include "usb_bus.h"

#include <libusb.h>

#include <algorithm>
#include <array>

#include "ee_image.h"
#include "usb_status.h"

namespace d2xx::usb {
namespace {

struct HandleCloser {
    void operator()(libusb_device_handle* handle) const { libusb_close(handle); }
};
using DeviceHandle = std::unique_ptr<libusb_device_handle, HandleCloser>;

// The UTF-16 text of a string descriptor, or nothing if malformed.
bool parseStringDescriptor(const unsigned char* bytes, int received, std::u16string& out) {
    if (received < 2 || bytes[1] != LIBUSB_DT_STRING) return false;
    const int length = std::min<int>(bytes[0], received);
    out.clear();
    for (int i = 2; i + 1 < length; i += 2) {
        out.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return true;
}

}  // namespace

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
        if (descriptor.idVendor != kFtdiVendorId) continue;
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

FT_STATUS readDeviceString(libusb_device* device, DeviceString which, std::string& out) {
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

    libusb_device_handle* raw = nullptr;
    if (const int result = libusb_open(device, &raw); result != LIBUSB_SUCCESS) {
        return statusFromLibusb(result);
    }
    const DeviceHandle handle(raw);

    // String descriptor 0 lists the languages; ask in the first one.
    std::array<unsigned char, 255> bytes{};
    int received = libusb_get_string_descriptor(handle.get(), 0, 0, bytes.data(), bytes.size());
    if (received < 0) return statusFromLibusb(received);
    if (received < 4 || bytes[1] != LIBUSB_DT_STRING) return FT_IO_ERROR;
    const std::uint16_t language = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));

    received =
        libusb_get_string_descriptor(handle.get(), index, language, bytes.data(), bytes.size());
    if (received < 0) return statusFromLibusb(received);
    std::u16string text;
    if (!parseStringDescriptor(bytes.data(), received, text)) return FT_IO_ERROR;

    out = eeprom::utf16ToCp1252(text);
    // A NUL would cut the caller's C string short; it reads as '?' like
    // any other character the API cannot carry.
    std::replace(out.begin(), out.end(), '\0', '?');
    return FT_OK;
}

}  // namespace d2xx::usb
