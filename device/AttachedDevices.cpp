#include "AttachedDevices.h"

#include <cstdint>
#include <cstring>

#include "D2XXUnitnew.h"

namespace device {
namespace {

void* indexArg(DWORD index) {
    return reinterpret_cast<void*>(
        static_cast<std::uintptr_t>(index));  // NOLINT(performance-no-int-to-ptr)
}

FT_STATUS listedString(DWORD index, DWORD flag, std::string& out) {
    char buffer[FT_LIST_STRING_SIZE] = {};
    const FT_STATUS status = FT_ListDevices(indexArg(index), buffer, FT_LIST_BY_INDEX | flag);
    if (status != FT_OK) return status;
    // A string that fills the whole buffer has no terminator.
    const auto* end = static_cast<const char*>(std::memchr(buffer, '\0', sizeof buffer));
    const std::size_t length = end ? static_cast<std::size_t>(end - buffer) : sizeof buffer;
    out = D2XXUnitnew::FromAnsi(std::string(buffer, length));
    return FT_OK;
}

FT_STATUS listOnce(std::vector<AttachedDevice>& out, Listing listing) {
    DWORD count = 0;
    if (const FT_STATUS status = FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
        status != FT_OK) {
        return status;
    }
    for (DWORD i = 0; i < count; ++i) {
        AttachedDevice device;
        FT_STATUS status =
            FT_ListDevices(indexArg(i), &device.location, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION);
        const bool strings = listing == Listing::WithStrings;
        if (status == FT_OK && strings) {
            status = listedString(i, FT_OPEN_BY_DESCRIPTION, device.description);
        }
        if (status == FT_OK && strings) {
            status = listedString(i, FT_OPEN_BY_SERIAL_NUMBER, device.serialNumber);
        }
        if (status != FT_OK) return status;
        out.push_back(std::move(device));
    }
    return FT_OK;
}

}  // namespace

FT_STATUS ListAttachedDevices(std::vector<AttachedDevice>& out, Listing listing) {
    constexpr int kAttempts = 3;
    FT_STATUS status = FT_OK;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        out.clear();
        status = listOnce(out, listing);
        // Gone between the count and its entry: the list changed, take it anew.
        if (status != FT_DEVICE_NOT_FOUND) break;
    }
    if (status != FT_OK) out.clear();
    return status;
}

}  // namespace device
