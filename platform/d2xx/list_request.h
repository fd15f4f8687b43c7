// The argument conventions of FT_ListDevices and FT_OpenEx, shared by every
// backend so they all accept and answer them alike.
#pragma once

#include <cstdint>
#include <string>

#include "d2xx.h"

namespace d2xx {

// Open (and list) by serial number, by description or by location.
bool isOpenFlag(DWORD flag);

// An FT_ListDevices call, taken apart.
struct ListRequest {
    bool countOnly = false;    // FT_LIST_NUMBER_ONLY: pArg1 receives the count
    std::uintptr_t index = 0;  // by index: pArg1 carries the index itself
    DWORD openFlag = 0;        // what to list by index: a string, or the location
};

// FT_INVALID_PARAMETER for flags the driver does not serve or a missing
// pointer argument.
FT_STATUS parseListRequest(void* pArg1, void* pArg2, DWORD flags, ListRequest& out);

// Copy into the caller's 64-byte buffer; NUL-terminated unless it fills it.
void copyListString(const std::string& text, void* buffer);

// An FT_OpenEx call, taken apart.
struct OpenRequest {
    DWORD flag = 0;
    std::string text;    // by serial number or description
    DWORD location = 0;  // by location: pArg1 carries the id itself
};

// FT_INVALID_PARAMETER for a flag the driver does not serve or a missing
// pointer argument.
FT_STATUS parseOpenRequest(void* pArg1, DWORD flags, FT_HANDLE* pHandle, OpenRequest& out);

}  // namespace d2xx
