// libftdi1 replaced at link time: the four functions the USB backend calls,
// on top of the fake libusb, with the requests libftdi's open sends (reset,
// baud rate) as fallible transfers.
#include <ftdi.h>
#include <libusb.h>

#include "fake_bus.h"

using fakeusb::bus;

namespace {

constexpr std::uint8_t kVendorOut = 0x40;
constexpr std::uint8_t kReset = 0x00;
constexpr std::uint8_t kSetBaudRate = 0x03;
constexpr std::uint16_t kBaud9600Divisor = 0x4138;

ftdi_chip_type chipType(std::uint16_t bcdDevice) {
    switch (bcdDevice) {
        case 0x0400:
            return TYPE_BM;
        case 0x0500:
            return TYPE_2232C;
        case 0x0600:
            return TYPE_R;
        case 0x0700:
            return TYPE_2232H;
        case 0x0800:
            return TYPE_4232H;
        case 0x0900:
            return TYPE_232H;
        case 0x1000:
            return TYPE_230X;
        default:
            return TYPE_AM;
    }
}

}  // namespace

extern "C" {

ftdi_context* ftdi_new(void) {
    auto* ftdi = new ftdi_context{};
    if (libusb_init(&ftdi->usb_ctx) != LIBUSB_SUCCESS) {
        delete ftdi;
        return nullptr;
    }
    ftdi->type = TYPE_BM;
    ftdi->interface = 0;
    ftdi->index = INTERFACE_A;
    ++bus().ftdiContexts;
    return ftdi;
}

void ftdi_free(ftdi_context* ftdi) {
    if (ftdi == nullptr) return;
    if (ftdi->usb_dev != nullptr) libusb_close(ftdi->usb_dev);
    libusb_exit(ftdi->usb_ctx);
    --bus().ftdiContexts;
    delete ftdi;
}

int ftdi_usb_open_dev(ftdi_context* ftdi, libusb_device* device) {
    if (ftdi == nullptr || device == nullptr) return -8;
    if (libusb_open(device, &ftdi->usb_dev) != LIBUSB_SUCCESS) {
        ftdi->usb_dev = nullptr;
        return -4;
    }
    const auto fail = [&](int code) {
        libusb_close(ftdi->usb_dev);
        ftdi->usb_dev = nullptr;
        return code;
    };
    if (libusb_control_transfer(ftdi->usb_dev, kVendorOut, kReset, 0, ftdi->index, nullptr, 0,
                                5000) < 0) {
        return fail(-6);
    }
    if (libusb_control_transfer(ftdi->usb_dev, kVendorOut, kSetBaudRate, kBaud9600Divisor,
                                ftdi->index, nullptr, 0, 5000) < 0) {
        return fail(-7);
    }
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(device, &descriptor);
    ftdi->type = chipType(descriptor.bcdDevice);
    return 0;
}

int ftdi_usb_close(ftdi_context* ftdi) {
    if (ftdi == nullptr) return -3;
    if (ftdi->usb_dev != nullptr) libusb_close(ftdi->usb_dev);
    ftdi->usb_dev = nullptr;
    return 0;
}

}  // extern "C"
