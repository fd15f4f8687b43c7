// The vendor library's entry points this backend calls, bound under names
// of our own (see ftd2xx.def: "Library_FT_OpenEx == FT_OpenEx" binds the
// library's FT_OpenEx), since the FT_* names of the driver API are the
// driver core's. Declared from the vendor's published interface.
#pragma once

#include "d2xx.h"

extern "C" {

FT_STATUS FT_API Library_FT_CreateDeviceInfoList(DWORD* lpdwNumDevs);
FT_STATUS FT_API Library_FT_GetDeviceInfoDetail(DWORD dwIndex, DWORD* lpdwFlags, DWORD* lpdwType,
                                                DWORD* lpdwID, DWORD* lpdwLocId,
                                                void* lpSerialNumber, void* lpDescription,
                                                FT_HANDLE* pftHandle);
FT_STATUS FT_API Library_FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle);
FT_STATUS FT_API Library_FT_Close(FT_HANDLE ftHandle);
// One 16-bit word of the EEPROM, read or written: one request to the chip.
FT_STATUS FT_API Library_FT_ReadEE(FT_HANDLE ftHandle, DWORD dwWordOffset, WORD* lpwValue);
FT_STATUS FT_API Library_FT_WriteEE(FT_HANDLE ftHandle, DWORD dwWordOffset, WORD wValue);
// The device's latency timer, in milliseconds.
FT_STATUS FT_API Library_FT_GetLatencyTimer(FT_HANDLE ftHandle, UCHAR* pucTimer);
FT_STATUS FT_API Library_FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucTimer);

}  // extern "C"
