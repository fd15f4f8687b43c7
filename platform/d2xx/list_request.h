// The argument conventions of FT_ListDevices and FT_OpenEx, both sides of
// them: the driver core takes calls apart here, so every backend accepts
// and answers them alike, and the programs that call the driver make them
// here, so none writes them again.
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

// --- the caller's side -----------------------------------------------------

// An index (FT_ListDevices) or a location id (FT_OpenEx by location): the
// driver takes the number itself in the pointer argument.
void* integerArgument(DWORD value);

// Text the driver left in a buffer of `size` bytes: up to its NUL, or the
// whole buffer when it fills it without one.
std::string boundedText(const char* buffer, std::size_t size);

}  // namespace d2xx
