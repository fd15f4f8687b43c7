// A stand-in for the vendor's FTD2XX.DLL, natively: the library entry points
// the ftd2xx backend binds (library_entry_points.h), answering as the
// vendor documents them, over the simulated bus's chips. A chip the test
// refuses is "open in another process": listed with FT_FLAGS_OPENED and no
// strings, and the library will not open it.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "driver_backend.h"
#include "library_entry_points.h"
#include "sim_eeprom_port.h"
#include "sim_state.h"

namespace {

namespace sim = d2xx::sim;
using sim::detail::bus;

std::vector<sim::ChipId> infoList;
std::map<std::uintptr_t, sim::ChipId> handles;
std::uintptr_t nextHandle = 0x7000;

void copy(const std::string& text, void* buffer, std::size_t size) {
    if (buffer == nullptr) return;
    auto* out = static_cast<char*>(buffer);
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

sim::detail::Chip* chipOf(FT_HANDLE handle) {
    const auto found = handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == handles.end()) return nullptr;
    return &bus().chips[static_cast<std::size_t>(found->second)];
}

}  // namespace

extern "C" {

FT_STATUS FT_API Library_FT_CreateDeviceInfoList(DWORD* lpdwNumDevs) {
    infoList = sim::detail::attachedChips();
    *lpdwNumDevs = static_cast<DWORD>(infoList.size());
    return FT_OK;
}

FT_STATUS FT_API Library_FT_GetDeviceInfoDetail(DWORD dwIndex, DWORD* lpdwFlags, DWORD* lpdwType,
                                                DWORD* lpdwID, DWORD* lpdwLocId,
                                                void* lpSerialNumber, void* lpDescription,
                                                FT_HANDLE* pftHandle) {
    if (dwIndex >= infoList.size()) return FT_DEVICE_NOT_FOUND;
    const sim::detail::Chip& chip = bus().chips[static_cast<std::size_t>(infoList[dwIndex])];
    const bool busy = chip.refusal.has_value();
    *lpdwFlags = busy ? FT_FLAGS_OPENED : 0;
    *lpdwType = d2xx::deviceTypeOf(chip.enumeration.bcdDevice);
    *lpdwID = (DWORD{chip.enumeration.vendorId} << 16) | chip.enumeration.productId;
    *lpdwLocId = chip.location;
    copy(busy ? "" : chip.enumeration.serialNumber, lpSerialNumber, FT_INFO_SERIAL_NUMBER_SIZE);
    copy(busy ? "" : chip.enumeration.description, lpDescription, FT_INFO_DESCRIPTION_SIZE);
    *pftHandle = nullptr;
    return FT_OK;
}

FT_STATUS FT_API Library_FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    if (Flags != FT_OPEN_BY_LOCATION) return FT_INVALID_PARAMETER;
    const auto location = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pArg1));
    for (const sim::ChipId id : sim::detail::attachedChips()) {
        const sim::detail::Chip& chip = bus().chips[static_cast<std::size_t>(id)];
        if (chip.location != location) continue;
        if (chip.refusal) return FT_DEVICE_NOT_OPENED;
        for (const auto& [value, open] : handles) {
            if (open == id) return FT_DEVICE_NOT_OPENED;
        }
        const std::uintptr_t value = nextHandle++;
        handles[value] = id;
        *pHandle = reinterpret_cast<FT_HANDLE>(value);  // NOLINT(performance-no-int-to-ptr)
        return FT_OK;
    }
    return FT_DEVICE_NOT_FOUND;
}

FT_STATUS FT_API Library_FT_Close(FT_HANDLE ftHandle) {
    return handles.erase(reinterpret_cast<std::uintptr_t>(ftHandle)) == 1 ? FT_OK
                                                                          : FT_INVALID_HANDLE;
}

FT_STATUS FT_API Library_FT_ReadEE(FT_HANDLE ftHandle, DWORD dwWordOffset, WORD* lpwValue) {
    sim::detail::Chip* chip = chipOf(ftHandle);
    if (chip == nullptr) return FT_INVALID_HANDLE;
    std::uint16_t value = 0;
    const FT_STATUS status =
        sim::detail::ChipPort(*chip).readWord(static_cast<std::uint16_t>(dwWordOffset), value);
    if (status == FT_OK) *lpwValue = value;
    return status;
}

FT_STATUS FT_API Library_FT_WriteEE(FT_HANDLE ftHandle, DWORD dwWordOffset, WORD wValue) {
    sim::detail::Chip* chip = chipOf(ftHandle);
    if (chip == nullptr) return FT_INVALID_HANDLE;
    return sim::detail::ChipPort(*chip).writeWord(static_cast<std::uint16_t>(dwWordOffset), wValue);
}

FT_STATUS FT_API Library_FT_GetLatencyTimer(FT_HANDLE ftHandle, UCHAR* pucTimer) {
    sim::detail::Chip* chip = chipOf(ftHandle);
    if (chip == nullptr) return FT_INVALID_HANDLE;
    return sim::detail::ChipPort(*chip).readLatencyTimer(*pucTimer);
}

FT_STATUS FT_API Library_FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucTimer) {
    sim::detail::Chip* chip = chipOf(ftHandle);
    if (chip == nullptr) return FT_INVALID_HANDLE;
    return sim::detail::ChipPort(*chip).writeLatencyTimer(ucTimer);
}

}  // extern "C"
