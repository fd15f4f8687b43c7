#include "driver_backend.h"
#include "ft232r.h"

namespace d2xx {

DWORD deviceTypeOf(std::uint16_t bcdDevice) {
    // FTDI tells its chips apart by the device release number.
    switch (bcdDevice) {
        case 0x0200:
            return FT_DEVICE_AM;
        case 0x0400:
            return FT_DEVICE_BM;
        case 0x0500:
            return FT_DEVICE_2232C;
        case ft232r::kBcdDevice:
            return FT_DEVICE_232R;
        case 0x0700:
            return FT_DEVICE_2232H;
        case 0x0800:
            return FT_DEVICE_4232H;
        case 0x0900:
            return FT_DEVICE_232H;
        case 0x1000:
            return FT_DEVICE_X_SERIES;
        default:
            return FT_DEVICE_UNKNOWN;
    }
}

}  // namespace d2xx
