#include "usb_status.h"

#include <libusb.h>

namespace d2xx::usb {

FT_STATUS statusFromLibusb(int libusbError, Operation operation) {
    switch (libusbError) {
        case LIBUSB_SUCCESS:
            return FT_OK;
        case LIBUSB_ERROR_NO_DEVICE:
        case LIBUSB_ERROR_NOT_FOUND:
            return FT_DEVICE_NOT_FOUND;
        case LIBUSB_ERROR_ACCESS:
        case LIBUSB_ERROR_BUSY:
            return FT_DEVICE_NOT_OPENED;
        case LIBUSB_ERROR_INVALID_PARAM:
            return FT_INVALID_PARAMETER;
        case LIBUSB_ERROR_NO_MEM:
            return FT_INSUFFICIENT_RESOURCES;
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return FT_NOT_SUPPORTED;
        case LIBUSB_ERROR_PIPE:
            // The chip stalled the request: it refused this very operation.
            if (operation == Operation::EepromRead) return FT_EEPROM_READ_FAILED;
            if (operation == Operation::EepromWrite) return FT_EEPROM_WRITE_FAILED;
            return FT_IO_ERROR;
        case LIBUSB_ERROR_IO:
        case LIBUSB_ERROR_TIMEOUT:
        case LIBUSB_ERROR_OVERFLOW:
        case LIBUSB_ERROR_INTERRUPTED:
            return FT_IO_ERROR;
        default:
            return FT_OTHER_ERROR;
    }
}

const char* libusbErrorName(int libusbError) {
    switch (libusbError) {
        case LIBUSB_SUCCESS:
            return "LIBUSB_SUCCESS";
        case LIBUSB_ERROR_IO:
            return "LIBUSB_ERROR_IO";
        case LIBUSB_ERROR_INVALID_PARAM:
            return "LIBUSB_ERROR_INVALID_PARAM";
        case LIBUSB_ERROR_ACCESS:
            return "LIBUSB_ERROR_ACCESS";
        case LIBUSB_ERROR_NO_DEVICE:
            return "LIBUSB_ERROR_NO_DEVICE";
        case LIBUSB_ERROR_NOT_FOUND:
            return "LIBUSB_ERROR_NOT_FOUND";
        case LIBUSB_ERROR_BUSY:
            return "LIBUSB_ERROR_BUSY";
        case LIBUSB_ERROR_TIMEOUT:
            return "LIBUSB_ERROR_TIMEOUT";
        case LIBUSB_ERROR_OVERFLOW:
            return "LIBUSB_ERROR_OVERFLOW";
        case LIBUSB_ERROR_PIPE:
            return "LIBUSB_ERROR_PIPE";
        case LIBUSB_ERROR_INTERRUPTED:
            return "LIBUSB_ERROR_INTERRUPTED";
        case LIBUSB_ERROR_NO_MEM:
            return "LIBUSB_ERROR_NO_MEM";
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return "LIBUSB_ERROR_NOT_SUPPORTED";
        default:
            return "LIBUSB_ERROR_OTHER";
    }
}

}  // namespace d2xx::usb
