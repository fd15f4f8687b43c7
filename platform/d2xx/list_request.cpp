#include "list_request.h"

#include <algorithm>
#include <cstring>

namespace d2xx {

bool isOpenFlag(DWORD flag) {
    return flag == FT_OPEN_BY_SERIAL_NUMBER || flag == FT_OPEN_BY_DESCRIPTION ||
           flag == FT_OPEN_BY_LOCATION;
}

FT_STATUS parseListRequest(void* pArg1, void* pArg2, DWORD flags, ListRequest& out) {
    out = ListRequest{};
    if (flags == FT_LIST_NUMBER_ONLY) {
        if (pArg1 == nullptr) return FT_INVALID_PARAMETER;
        out.countOnly = true;
        return FT_OK;
    }
    out.openFlag = flags & ~FT_LIST_BY_INDEX;
    if ((flags & FT_LIST_BY_INDEX) == 0 || !isOpenFlag(out.openFlag) || pArg2 == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    out.index = reinterpret_cast<std::uintptr_t>(pArg1);
    return FT_OK;
}

void copyListString(const std::string& text, void* buffer) {
    const std::size_t n = std::min<std::size_t>(text.size(), FT_LIST_STRING_SIZE);
    auto* out = static_cast<char*>(buffer);
    std::memcpy(out, text.data(), n);
    if (n < FT_LIST_STRING_SIZE) out[n] = '\0';
}

FT_STATUS parseOpenRequest(void* pArg1, DWORD flags, FT_HANDLE* pHandle, OpenRequest& out) {
    out = OpenRequest{};
    if (pHandle == nullptr || !isOpenFlag(flags)) return FT_INVALID_PARAMETER;
    out.flag = flags;
    if (flags == FT_OPEN_BY_LOCATION) {
        // The id travels in the pointer's bits. A value wider than 32 bits is
        // no id: cut short it could name another device.
        const auto bits = reinterpret_cast<std::uintptr_t>(pArg1);
        if ((static_cast<std::uint64_t>(bits) >> 32) != 0) return FT_INVALID_PARAMETER;
        out.location = static_cast<DWORD>(bits);
        return FT_OK;
    }
    if (pArg1 == nullptr) return FT_INVALID_PARAMETER;
    out.text = static_cast<const char*>(pArg1);
    return FT_OK;
}

void* integerArgument(DWORD value) {
    return reinterpret_cast<void*>(
        static_cast<std::uintptr_t>(value));  // NOLINT(performance-no-int-to-ptr)
}

std::string boundedText(const char* buffer, std::size_t size) {
    const auto* end = static_cast<const char*>(std::memchr(buffer, '\0', size));
    return std::string(buffer, end != nullptr ? static_cast<std::size_t>(end - buffer) : size);
}

}  // namespace d2xx
