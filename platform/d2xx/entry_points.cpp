// The d2xx.h entry points: each takes its arguments apart (list_request.h
// for FT_ListDevices and FT_OpenEx), answers what is wrong with them, and
// leaves the work to the core: which device is meant to device_choice.cpp,
// what is done on a handle to driver_core.cpp.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core_state.h"
#include "list_request.h"

namespace {

namespace core = d2xx::core;
using d2xx::EntryPoint;

void copyInfoString(const std::string& text, void* buffer, std::size_t size) {
    if (buffer == nullptr) return;
    const std::size_t n = std::min(text.size(), size - 1);
    auto* out = static_cast<char*>(buffer);
    std::copy_n(text.data(), n, out);
    out[n] = '\0';
}

}  // namespace

extern "C" {

FT_STATUS FT_API FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) {
    std::lock_guard lock(core::state().mutex);
    if (const auto status = core::entered(EntryPoint::ListDevices)) return *status;
    d2xx::ListRequest request;
    if (const FT_STATUS status = d2xx::parseListRequest(pArg1, pArg2, Flags, request);
        status != FT_OK) {
        return status;
    }
    std::vector<d2xx::FoundDevice> devices;
    if (const FT_STATUS status = core::listed(devices); status != FT_OK) return status;
    if (request.countOnly) {
        *static_cast<DWORD*>(pArg1) = static_cast<DWORD>(devices.size());
        return FT_OK;
    }
    if (request.index >= devices.size()) return FT_DEVICE_NOT_FOUND;
    const d2xx::FoundDevice& device = devices[request.index];
    if (request.openFlag == FT_OPEN_BY_LOCATION) {
        *static_cast<DWORD*>(pArg2) = device.location;
        return FT_OK;
    }
    core::Strings strings;
    if (const FT_STATUS status = core::stringsOf(device, strings); status != FT_OK) return status;
    d2xx::copyListString(core::stringFor(strings, request.openFlag), pArg2);
    return FT_OK;
}

FT_STATUS FT_API FT_CreateDeviceInfoList(DWORD* lpdwNumDevs) {
    std::lock_guard lock(core::state().mutex);
    if (const auto status = core::entered(EntryPoint::CreateDeviceInfoList)) return *status;
    if (lpdwNumDevs == nullptr) return FT_INVALID_PARAMETER;
    if (const FT_STATUS status = core::makeInfoList(); status != FT_OK) return status;
    *lpdwNumDevs = static_cast<DWORD>(core::state().infoList.size());
    return FT_OK;
}

FT_STATUS FT_API FT_GetDeviceInfoDetail(DWORD dwIndex, DWORD* lpdwFlags, DWORD* lpdwType,
                                        DWORD* lpdwID, DWORD* lpdwLocId, void* lpSerialNumber,
                                        void* lpDescription, FT_HANDLE* pftHandle) {
    std::lock_guard lock(core::state().mutex);
    const auto& list = core::state().infoList;
    if (dwIndex >= list.size()) return FT_DEVICE_NOT_FOUND;
    const core::InfoEntry& entry = list[dwIndex];
    if (lpdwFlags != nullptr) *lpdwFlags = entry.flags;
    if (lpdwType != nullptr) *lpdwType = entry.device.type;
    if (lpdwID != nullptr) {
        *lpdwID = (static_cast<DWORD>(entry.device.vendorId) << 16) | entry.device.productId;
    }
    if (lpdwLocId != nullptr) *lpdwLocId = entry.device.location;
    copyInfoString(entry.strings.serialNumber, lpSerialNumber, FT_INFO_SERIAL_NUMBER_SIZE);
    copyInfoString(entry.strings.description, lpDescription, FT_INFO_DESCRIPTION_SIZE);
    if (pftHandle != nullptr) *pftHandle = core::handleValueOn(entry.device.key);
    return FT_OK;
}

FT_STATUS FT_API FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    std::lock_guard lock(core::state().mutex);
    core::state().lastRefusal.reset();
    if (const auto status = core::entered(EntryPoint::OpenEx)) return *status;
    d2xx::OpenRequest request;
    if (const FT_STATUS status = d2xx::parseOpenRequest(pArg1, Flags, pHandle, request);
        status != FT_OK) {
        return status;
    }
    core::state().openingForOpenEx = true;
    const FT_STATUS status = Flags == FT_OPEN_BY_LOCATION
                                 ? core::openByLocation(request.location, pHandle)
                                 : core::openByString(Flags, request.text, pHandle);
    core::state().openingForOpenEx = false;
    return status;
}

FT_STATUS FT_API FT_Close(FT_HANDLE ftHandle) {
    std::lock_guard lock(core::state().mutex);
    if (const auto status = core::entered(EntryPoint::Close)) return *status;
    if (core::findHandle(ftHandle) == nullptr) return FT_INVALID_HANDLE;
    // Closing an unplugged chip's handle cannot fail; the handle is gone.
    core::state().handles.erase(reinterpret_cast<std::uintptr_t>(ftHandle));
    return FT_OK;
}

FT_STATUS FT_API FT_EE_Read(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData) {
    std::lock_guard lock(core::state().mutex);
    return core::readRecord(ftHandle, pData, nullptr);
}

FT_STATUS FT_API FT_EE_Program(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData) {
    std::lock_guard lock(core::state().mutex);
    return core::programRecord(ftHandle, pData);
}

FT_STATUS FT_API FT_ReadEE(FT_HANDLE ftHandle, DWORD dwWordOffset, WORD* lpwValue) {
    std::lock_guard lock(core::state().mutex);
    return core::readWord(ftHandle, dwWordOffset, lpwValue);
}

FT_STATUS FT_API FT_GetLatencyTimer(FT_HANDLE ftHandle, UCHAR* pucTimer) {
    std::lock_guard lock(core::state().mutex);
    core::Handle* handle = core::findHandle(ftHandle);
    if (handle == nullptr) return FT_INVALID_HANDLE;
    if (pucTimer == nullptr) return FT_INVALID_PARAMETER;
    std::uint8_t milliseconds = 0;
    const FT_STATUS status = handle->chip->port()->readLatencyTimer(milliseconds);
    if (status == FT_OK) *pucTimer = milliseconds;
    return status;
}

FT_STATUS FT_API FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucTimer) {
    std::lock_guard lock(core::state().mutex);
    core::Handle* handle = core::findHandle(ftHandle);
    if (handle == nullptr) return FT_INVALID_HANDLE;
    return handle->chip->port()->writeLatencyTimer(ucTimer);
}

}  // extern "C"
