// The driver core's state and the steps its files share (private to the
// core). The core is three files, one job each:
//  - device_choice.cpp: which device a call means: handles, the listing,
//    an open by location, serial number or description;
//  - driver_core.cpp: what the core does on a handle (the EEPROM's reads and
//    writes through the rules, progress) and the rest of driver_core.h;
//  - entry_points.cpp: the d2xx.h entry points, their arguments taken apart
//    and answered, the work left to the two above.
// Every function here expects the state's mutex to be held.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "d2xx.h"
#include "driver_backend.h"
#include "driver_core.h"
#include "ee_image.h"
#include "entry_faults.h"
#include "write_copies.h"

namespace d2xx::core {

struct Handle {
    std::unique_ptr<OpenChip> chip;
    std::uint64_t key = 0;
    bool isFt232r = false;
    // As the device enumerated when it was opened.
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    DWORD location = 0;
    // The last good FT_EE_Read: the only base FT_EE_Program accepts.
    std::optional<eeprom::GoodRead> lastRead;
};

// What a good read or a verified program left in a device's EEPROM.
struct SeenEeprom {
    std::uint16_t enumeratedProductId = 0;  // as the device enumerated at the time
    bool stillOld = false;                  // it holds the old product id (or an upgrade cut short)
};

// A device's two strings.
struct Strings {
    std::string description;
    std::string serialNumber;
};

// An entry of the device information list.
struct InfoEntry {
    FoundDevice device;
    DWORD flags = 0;
    Strings strings;
};

struct State {
    std::mutex mutex;
    Backend* backend = nullptr;  // null: defaultBackend()
    // Handles are numbered, never reused (not even after resetToStartUp), so
    // a closed handle cannot alias a newer one.
    std::map<std::uintptr_t, Handle> handles;
    std::uintptr_t nextHandle = 0x10;
    std::vector<InfoEntry> infoList;
    std::optional<DeviceRefusal> lastRefusal;
    bool openingForOpenEx = false;  // refusals now are lastRefusal()'s
    EepromProgress* progress = nullptr;
    eeprom::WriteCopies* copies = nullptr;
    // What this driver last found in a device's EEPROM, by device key: for
    // as long as the device enumerates as it did then. A controller keeps
    // enumerating with the ids it had until it is plugged in again, so only
    // this tells one upgraded in this run from one still old.
    std::map<std::uint64_t, SeenEeprom> seen;
    // Failures queued per entry point, and the calls made (entry_faults.h).
    std::array<std::deque<FT_STATUS>, kEntryPoints> entryFailures;
    std::array<std::size_t, kEntryPoints> entryCalls{};
};

State& state();
Backend& backend();
std::vector<eeprom::Image> copiesKept();

// Count the call; the status queued for it, if one is (entry_faults.h).
std::optional<FT_STATUS> entered(EntryPoint entry);

// --- device_choice.cpp ---

bool isFt232r(const FoundDevice& device);
bool couldBeController(const FoundDevice& device);

// The handle `value` names, or the one open on the device `key`; null for
// none.
Handle* findHandle(FT_HANDLE value);
Handle* handleOn(std::uint64_t key);
// The handle value open on the device `key`, or null.
FT_HANDLE handleValueOn(std::uint64_t key);

// The backend's devices in list order: FT232Rs with the old ids first,
// then the other devices that could be controllers, then the rest.
FT_STATUS listed(std::vector<FoundDevice>& devices);

// Remember what the handle's last good read (or verified program) found,
// or, with none, that nothing is known of the chip any more.
void noteSeen(const Handle& handle);

FT_STATUS openByLocation(DWORD location, FT_HANDLE* pHandle);
FT_STATUS openByString(DWORD flag, const std::string& wanted, FT_HANDLE* pHandle);

// The device's strings for FT_ListDevices: as enumerated, else read from
// the device.
FT_STATUS stringsOf(const FoundDevice& device, Strings& out);
const std::string& stringFor(const Strings& strings, DWORD openFlag);

// Fill the device information list afresh (FT_CreateDeviceInfoList).
FT_STATUS makeInfoList();

// --- driver_core.cpp ---

// FT_EE_Read's work, and with `onChip` the image the read took off the chip.
FT_STATUS readRecord(FT_HANDLE value, PFT_PROGRAM_DATA pData, std::optional<eeprom::Image>* onChip);
FT_STATUS programRecord(FT_HANDLE value, PFT_PROGRAM_DATA pData);
// One EEPROM word of an FT232R, by the chip's word offsets.
FT_STATUS readWord(FT_HANDLE value, DWORD wordOffset, WORD* out);
FT_STATUS writeWordLocked(FT_HANDLE value, DWORD wordOffset, WORD word);

}  // namespace d2xx::core
