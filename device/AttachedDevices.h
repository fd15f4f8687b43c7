// Every device the driver lists, with where it is plugged in and the strings
// it reported when it enumerated: for programs that choose a controller by
// place rather than by serial number.
#pragma once

#include <string>
#include <vector>

#include "d2xx.h"

namespace device {

struct AttachedDevice {
    DWORD location = 0;        // 0: the driver gives this place no location id
    std::string description;   // UTF-8
    std::string serialNumber;  // UTF-8; empty when the device reports none
};

// What to ask the driver for each device: its location alone, or its
// strings as well. Each answer costs the driver a look at the whole bus, so
// a program that takes controllers one by one asks for locations only.
enum class Listing { LocationsOnly, WithStrings };

// FT_OK and the devices in the driver's order, or the status of the driver
// call that failed (with `out` empty). The list is taken again when a
// device goes away while it is being taken.
FT_STATUS ListAttachedDevices(std::vector<AttachedDevice>& out,
                              Listing listing = Listing::WithStrings);

}  // namespace device
