// What the driver core tells of a device besides its EEPROM: why the system
// would not let us open it, and what a handle is open on. Small, so that
// the layers above carry these facts without the core's or a backend's
// headers.
#pragma once

#include <cstdint>
#include <string>

#include "d2xx.h"

namespace d2xx {

// Why the system would not let us open a device.
struct Refusal {
    enum class Cause {
        Denied,  // no permission, or no driver that lets a program in (the system's answer)
        Busy,    // another program or driver holds it
        Other,
    };
    Cause cause = Cause::Other;
    // The backend's own name for the answer ("LIBUSB_ERROR_ACCESS",
    // "SecurityError"), for people who look further.
    std::string detail;
};

namespace core {

// A device the system would not let the core open.
struct DeviceRefusal {
    Refusal refusal;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    DWORD location = 0;
};

// The device a handle is open on, as it enumerated when it was opened
// (core::openedDevice).
struct OpenedDevice {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    bool isFt232r = false;
    DWORD location = 0;  // 0: the backend cannot tell places
};
}  // namespace core
}  // namespace d2xx
