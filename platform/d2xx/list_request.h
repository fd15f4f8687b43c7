// The argument conventions of FT_ListDevices and FT_OpenEx, shared by every
// backend so they all accept and answer them alike.
#pragma once

#include <cstdint>
#include <string>

#include "d2xx.h"

namespace d2xx {

// Open (and list) by serial number or by description.
bool isOpenFlag(DWORD flag);

// An FT_ListDevices call, taken apart.
struct ListRequest {
    bool countOnly = false;    // FT_LIST_NUMBER_ONLY: pArg1 receives the count
    std::uintptr_t index = 0;  // by index: pArg1 carries the index itself
    DWORD openFlag = 0;        // which string to list by index
};

// FT_INVALID_PARAMETER for flags the driver does not serve or a missing
// pointer argument.
FT_STATUS parseListRequest(void* pArg1, void* pArg2, DWORD flags, ListRequest& out);

// Copy into the caller's 64-byte buffer; NUL-terminated unless it fills it.
void copyListString(const std::string& text, void* buffer);

}  // namespace d2xx
