// What a backend supplies to the driver core (driver_core.h): how to find
// the FTDI devices plugged in, how to open one, and how to move one EEPROM
// word. Everything else (handles, which device an open means, the FT232R
// check, the EEPROM rules, listing) is the core's, the same on every
// backend. docs/architecture.md lists what each side promises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "d2xx.h"
#include "device_facts.h"
#include "word_port.h"

namespace d2xx {

// One device as a backend finds it on the bus, from what it tells without
// being opened.
struct FoundDevice {
    // The backend's name for the device, stable while it stays plugged in;
    // the core allows one handle per key.
    std::uint64_t key = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // The D2XX device type (FT_DEVICE_*); from bcdDevice where the backend
    // reads descriptors (deviceTypeOf).
    DWORD type = FT_DEVICE_UNKNOWN;
    // Where it is plugged in (location_id.h, or the vendor library's ids on
    // Windows); 0 when the backend cannot tell.
    DWORD location = 0;
    // The 8-bit strings, when known without opening the device.
    std::optional<std::string> description;
    std::optional<std::string> serialNumber;
    // Known to be refused without trying (another process has it open).
    std::optional<Refusal> refusal;
    // What the backend needs to open it, if anything (the look at the bus
    // it was found in); held by the core only while the call that listed it
    // runs.
    std::shared_ptr<void> token;
};

// A device opened by a backend; closed when destroyed. Requests to it
// fail with FT_DEVICE_NOT_FOUND once it is unplugged.
class OpenChip {
public:
    virtual ~OpenChip() = default;
    // A fresh word port for one driver call: what a port learns within a
    // call ends with it. The rules ask for words in runs where they read
    // several (WordPort::readWords), for a backend that sends requests
    // together.
    virtual std::unique_ptr<eeprom::WordPort> port() = 0;
    // The strings the device reports (product and serial number string
    // descriptors), for backends whose enumeration cannot give them. Empty
    // for a string the device has none of.
    virtual FT_STATUS readStrings(std::string& /*description*/, std::string& /*serialNumber*/) {
        return FT_NOT_SUPPORTED;
    }
};

class Backend {
public:
    virtual ~Backend() = default;
    // Every device with FTDI's vendor id (on Windows: every device the
    // vendor's driver serves), in the backend's order.
    virtual FT_STATUS enumerate(std::vector<FoundDevice>& out) = 0;
    // Open a device of the latest enumeration: FT_OK and `out`, or
    // FT_DEVICE_NOT_FOUND when it is gone, or FT_DEVICE_NOT_OPENED with
    // `refusal` saying why.
    virtual FT_STATUS open(const FoundDevice& device, std::unique_ptr<OpenChip>& out,
                           Refusal& refusal) = 0;
};

// The D2XX type of a device from its descriptor's bcdDevice, as FTDI
// numbers its chips (0x0600 is the FT232R).
DWORD deviceTypeOf(std::uint16_t bcdDevice);

// The backend the FT_* entry points serve by default: the one linked into
// the program (each backend library supplies it).
Backend& defaultBackend();

}  // namespace d2xx
