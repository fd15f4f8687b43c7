// The vendor library's entry points that only this backend calls. The
// driver API's FT_ListDevices and FT_ReadEE are the library's own, bound
// as they are; its FT_OpenEx, FT_Close, FT_EE_Read and FT_EE_Program are
// this backend's (ftd2xx_driver.cpp), so the library's FT_OpenEx and
// FT_Close are bound here under other names (see ftd2xx.def), and its
// FT_EE_Read and FT_EE_Program are not bound at all.
#pragma once

#include "d2xx.h"

extern "C" {

FT_STATUS FT_API Library_FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle);
FT_STATUS FT_API Library_FT_Close(FT_HANDLE ftHandle);

// Write one 16-bit word of the EEPROM: one request to the chip.
FT_STATUS FT_API FT_WriteEE(FT_HANDLE ftHandle, DWORD dwWordOffset, WORD wValue);

}  // extern "C"
