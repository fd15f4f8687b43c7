// The driver API on Windows, over the vendor's FTD2XX.DLL. Listing and
// single-word reads are the library's own. Reading and programming the
// EEPROM are ours, over the library's word requests, by the same rules as
// every other backend: the image decoded by our codec, only the changed
// word pairs written, each confirmed, a failed change undone, the result
// read back (ee_program.h). The library's own FT_EE_Program writes the
// whole EEPROM from the record in an order we cannot see, with no way back
// from a cut cable, so it is not used.
//
// Opening is the library's, with one addition that every backend has: a
// controller whose upgrade was cut short enumerates without its serial
// number, and an open by that number looks for it among the devices that
// report none.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "d2xx.h"
#include "ee_image.h"
#include "ee_program.h"
#include "library_entry_points.h"
#include "library_word_port.h"

namespace eeprom = d2xx::eeprom;
using d2xx::ftd2xx::LibraryWordPort;

namespace {

// What the backend keeps per open handle: the last good read, the only base
// FT_EE_Program accepts. Handles are the library's; an entry lives from our
// FT_OpenEx to our FT_Close, so a handle value the library hands out again
// never inherits an earlier device's read.
struct Handles {
    std::mutex mutex;
    std::map<FT_HANDLE, std::optional<eeprom::GoodRead>> lastReads;
};

Handles& handles() {
    static Handles instance;
    return instance;
}

FT_STATUS grant(FT_HANDLE device, FT_HANDLE* pHandle) {
    std::lock_guard lock(handles().mutex);
    handles().lastReads[device].reset();
    *pHandle = device;
    return FT_OK;
}

// A number where the library takes it in a pointer argument (an index, a
// location id).
void* asArgument(DWORD value) {
    return reinterpret_cast<void*>(
        static_cast<std::uintptr_t>(value));  // NOLINT(performance-no-int-to-ptr)
}

// The library's list entry `index` as a string (FT_OPEN_BY_SERIAL_NUMBER or
// FT_OPEN_BY_DESCRIPTION), or nothing if it cannot tell.
std::optional<std::string> listedString(DWORD index, DWORD which) {
    char text[FT_LIST_STRING_SIZE + 1] = {};
    if (FT_ListDevices(asArgument(index), text, FT_LIST_BY_INDEX | which) != FT_OK) {
        return std::nullopt;
    }
    return std::string(text);
}

// Among the devices that report no serial number, the one holding an
// upgrade cut short on the controller `wanted`, opened by its location.
std::optional<FT_HANDLE> openInterruptedController(const std::string& wanted) {
    DWORD count = 0;
    if (FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK) return std::nullopt;
    for (DWORD index = 0; index < count; ++index) {
        const auto serial = listedString(index, FT_OPEN_BY_SERIAL_NUMBER);
        if (!serial || !serial->empty()) continue;
        DWORD location = 0;
        if (FT_ListDevices(asArgument(index), &location, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION) !=
                FT_OK ||
            location == 0) {
            continue;
        }
        FT_HANDLE device = nullptr;
        if (Library_FT_OpenEx(asArgument(location), FT_OPEN_BY_LOCATION, &device) != FT_OK) {
            continue;
        }
        LibraryWordPort port(device);
        if (eeprom::holdsInterruptedUpgradeOf(port, wanted)) return device;
        (void)Library_FT_Close(device);
    }
    return std::nullopt;
}

}  // namespace

extern "C" {

FT_STATUS FT_API FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    if (pHandle == nullptr) return FT_INVALID_PARAMETER;
    FT_HANDLE device = nullptr;
    const FT_STATUS status = Library_FT_OpenEx(pArg1, Flags, &device);
    if (status == FT_OK) return grant(device, pHandle);
    if (status != FT_DEVICE_NOT_FOUND || Flags != FT_OPEN_BY_SERIAL_NUMBER || pArg1 == nullptr) {
        return status;
    }
    const std::string wanted(static_cast<const char*>(pArg1));
    if (wanted.empty()) return status;
    if (const auto found = openInterruptedController(wanted)) return grant(*found, pHandle);
    return status;
}

FT_STATUS FT_API FT_Close(FT_HANDLE ftHandle) {
    {
        std::lock_guard lock(handles().mutex);
        handles().lastReads.erase(ftHandle);
    }
    return Library_FT_Close(ftHandle);
}

FT_STATUS FT_API FT_EE_Read(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData) {
    std::lock_guard lock(handles().mutex);
    const auto found = handles().lastReads.find(ftHandle);
    if (found == handles().lastReads.end()) return FT_INVALID_HANDLE;
    // Whatever fails, the handle no longer holds a read to program back.
    found->second.reset();
    if (!eeprom::hasValidHeader(pData)) return FT_INVALID_PARAMETER;
    LibraryWordPort port(ftHandle);
    return eeprom::readRecord(port, *pData, found->second);
}

FT_STATUS FT_API FT_EE_Program(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData) {
    std::lock_guard lock(handles().mutex);
    const auto found = handles().lastReads.find(ftHandle);
    if (found == handles().lastReads.end()) return FT_INVALID_HANDLE;
    if (pData == nullptr) return FT_INVALID_PARAMETER;
    LibraryWordPort port(ftHandle);
    return eeprom::programRecord(port, *pData, found->second);
}

}  // extern "C"
