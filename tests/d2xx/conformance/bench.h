// A test bench for one driver backend: chips plugged in, taken out, refused
// and made to stall by the backend's own means (the simulated bus, the USB
// emulator, the scripted browser, the stand-in vendor library). The
// conformance suite (conformance_test.cpp) runs the same cases on every
// bench through the d2xx.h entry points, with the bench's backend wrapped
// in the fault backend (faulty_backend.h); each test program links one
// bench.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "d2xx.h"
#include "driver_backend.h"
#include "ee_bytes.h"

namespace conformance {

using ChipId = int;

// A device of another kind than our controllers.
struct OtherDevice {
    std::uint16_t vendorId = 0x0403;
    std::uint16_t productId = 0x6010;
    std::uint16_t bcdDevice = 0x0700;  // an FT2232H
    std::string description = "Dual RS232-HS";
    std::string serialNumber = "FT9ZX1Q2";
};

class Bench {
public:
    virtual ~Bench() = default;
    // An FT232R whose EEPROM holds `image`, enumerating from it as a real
    // chip does (a blank or corrupt image: 0403:6001, no strings).
    virtual ChipId plug(const d2xx::eeprom::Image& image) = 0;
    virtual ChipId plugOther(const OtherDevice& device) = 0;
    // The system refuses to open the device from now on.
    virtual void refuseOpen(ChipId chip) = 0;
    virtual void unplug(ChipId chip) = 0;
    virtual d2xx::eeprom::Image eeprom(ChipId chip) = 0;
    // EEPROM requests (reads and writes) the device has received.
    virtual std::size_t eepromRequests(ChipId chip) = 0;
    // The chip's EEPROM write requests: let `passBefore` through, then the
    // chip stalls the next, which the driver may send again.
    virtual void stallWrite(ChipId chip, std::size_t passBefore) = 0;
    // The backend the bench serves the entry points from.
    virtual d2xx::Backend& backend() = 0;
    // Where the device is plugged in, as FT_ListDevices tells it; 0 where
    // the backend cannot tell places (the browser).
    virtual DWORD location(ChipId chip) = 0;
};

// The bench of this test program's backend, fresh: no device plugged in, no
// handle open.
std::unique_ptr<Bench> MakeBench();

}  // namespace conformance
