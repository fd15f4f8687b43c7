// Our D2XX-shaped driver API. The names, widths and field order follow the
// publicly documented D2XX interface so the access unit reads as it would
// against the vendor library. The entry points are the driver core's
// (driver_core.h), the same everywhere, over one backend chosen at link
// time: sim/, usb/, webusb/, or on Windows ftd2xx/, which finds, opens and
// moves words through the vendor's FTD2XX.DLL.
#pragma once

#include <cstdint>

// Where the vendor library is called (Windows): its calling convention,
// WINAPI (stdcall), and DWORD as <windows.h> declares it, so both headers can
// meet in one file. Elsewhere: the platform default and a 32-bit DWORD.
#if defined(_WIN32)
#define FT_API __stdcall
using DWORD = unsigned long;
#else
#define FT_API
using DWORD = std::uint32_t;
#endif
static_assert(sizeof(DWORD) == 4);

extern "C" {

using WORD = std::uint16_t;
using UCHAR = std::uint8_t;
using FT_STATUS = DWORD;
using FT_HANDLE = void*;

// Driver status values.
enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
    FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_EEPROM_ERASE_FAILED = 13,
    FT_EEPROM_NOT_PRESENT = 14,
    FT_EEPROM_NOT_PROGRAMMED = 15,
    FT_INVALID_ARGS = 16,
    FT_NOT_SUPPORTED = 17,
    FT_OTHER_ERROR = 18,
};

// FT_ListDevices flags.
constexpr DWORD FT_LIST_NUMBER_ONLY = 0x80000000u;
constexpr DWORD FT_LIST_BY_INDEX = 0x40000000u;
constexpr DWORD FT_LIST_ALL = 0x20000000u;

// FT_OpenEx flags (also combined with FT_LIST_BY_INDEX for FT_ListDevices).
constexpr DWORD FT_OPEN_BY_SERIAL_NUMBER = 1;
constexpr DWORD FT_OPEN_BY_DESCRIPTION = 2;
// By where the device is plugged in: a location id, a DWORD. Its format is
// the driver's: on Windows the vendor library's; on our backends the one in
// location_id.h (bus number and port path).
constexpr DWORD FT_OPEN_BY_LOCATION = 4;

// FT_GetDeviceInfoDetail: the chip type (from what the device reports of
// itself) and the state flags.
enum : DWORD {
    FT_DEVICE_BM = 0,
    FT_DEVICE_AM = 1,
    FT_DEVICE_100AX = 2,
    FT_DEVICE_UNKNOWN = 3,
    FT_DEVICE_2232C = 4,
    FT_DEVICE_232R = 5,
    FT_DEVICE_2232H = 6,
    FT_DEVICE_4232H = 7,
    FT_DEVICE_232H = 8,
    FT_DEVICE_X_SERIES = 9,
};
constexpr DWORD FT_FLAGS_OPENED = 1;  // the device cannot be opened now: open elsewhere, or refused
constexpr DWORD FT_FLAGS_HISPEED = 2;  // enumerated at high speed

// Buffer sizes the driver writes into: a description or serial returned by
// FT_ListDevices fills at most 64 bytes; the EEPROM record's string fields
// point at caller buffers of these sizes.
constexpr unsigned FT_LIST_STRING_SIZE = 64;
constexpr unsigned FT_INFO_SERIAL_NUMBER_SIZE = 16;
constexpr unsigned FT_INFO_DESCRIPTION_SIZE = 64;
constexpr unsigned FT_EE_MANUFACTURER_SIZE = 64;
constexpr unsigned FT_EE_MANUFACTURER_ID_SIZE = 16;
constexpr unsigned FT_EE_DESCRIPTION_SIZE = 64;
constexpr unsigned FT_EE_SERIAL_NUMBER_SIZE = 16;

// The EEPROM configuration record, from the header through the last field of
// the FT232R group. Later chip groups are not part of it.
struct FT_PROGRAM_DATA {
    DWORD Signature1;  // must be 0x00000000
    DWORD Signature2;  // must be 0xFFFFFFFF
    DWORD Version;     // record version the caller knows
    WORD VendorId;
    WORD ProductId;
    char* Manufacturer;
    char* ManufacturerId;
    char* Description;
    char* SerialNumber;
    WORD MaxPower;  // milliamps, 1..500
    WORD PnP;
    WORD SelfPowered;
    WORD RemoteWakeup;
    // Rev4 (FT232B) group
    UCHAR Rev4;
    UCHAR IsoIn;
    UCHAR IsoOut;
    UCHAR PullDownEnable;
    UCHAR SerNumEnable;
    UCHAR USBVersionEnable;
    WORD USBVersion;
    // Rev5 (FT2232) group
    UCHAR Rev5;
    UCHAR IsoInA;
    UCHAR IsoInB;
    UCHAR IsoOutA;
    UCHAR IsoOutB;
    UCHAR PullDownEnable5;
    UCHAR SerNumEnable5;
    UCHAR USBVersionEnable5;
    WORD USBVersion5;
    UCHAR AIsHighCurrent;
    UCHAR BIsHighCurrent;
    UCHAR IFAIsFifo;
    UCHAR IFAIsFifoTar;
    UCHAR IFAIsFastSer;
    UCHAR AIsVCP;
    UCHAR IFBIsFifo;
    UCHAR IFBIsFifoTar;
    UCHAR IFBIsFastSer;
    UCHAR BIsVCP;
    // FT232R group
    UCHAR UseExtOsc;
    UCHAR HighDriveIOs;
    UCHAR EndpointSize;
    UCHAR PullDownEnableR;
    UCHAR SerNumEnableR;
    UCHAR InvertTXD;
    UCHAR InvertRXD;
    UCHAR InvertRTS;
    UCHAR InvertCTS;
    UCHAR InvertDTR;
    UCHAR InvertDSR;
    UCHAR InvertDCD;
    UCHAR InvertRI;
    UCHAR Cbus0;
    UCHAR Cbus1;
    UCHAR Cbus2;
    UCHAR Cbus3;
    UCHAR Cbus4;
    UCHAR RIsD2XX;
};
using PFT_PROGRAM_DATA = FT_PROGRAM_DATA*;

// FT_LIST_NUMBER_ONLY: pArg1 points at a DWORD that receives the count.
// FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION (or _SERIAL_NUMBER): pArg1 *is*
// the index (cast to a pointer), pArg2 a 64-byte buffer that receives the
// string, NUL-terminated unless it fills all 64 bytes.
// FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION: pArg1 the index as above, pArg2
// points at a DWORD that receives the device's location id (0 when its place
// has no location id).
FT_STATUS FT_API FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags);

// Take a fresh list of the devices and their details: *lpdwNumDevs
// receives how many. FT_GetDeviceInfoDetail then reads entries of that list
// (index from 0) until the next FT_CreateDeviceInfoList.
FT_STATUS FT_API FT_CreateDeviceInfoList(DWORD* lpdwNumDevs);

// One entry of the list: flags (FT_FLAGS_*), type (FT_DEVICE_*), id (vendor
// id in the high 16 bits, product id in the low), location id, the serial
// number (into a buffer of 16 bytes) and the description (64 bytes), each
// NUL-terminated and empty where the device could not tell them, and the
// handle it is open on in this process (null: none). Any pointer may be
// null for a detail not wanted. FT_DEVICE_NOT_FOUND past the list's end.
FT_STATUS FT_API FT_GetDeviceInfoDetail(DWORD dwIndex, DWORD* lpdwFlags, DWORD* lpdwType,
                                        DWORD* lpdwID, DWORD* lpdwLocId, void* lpSerialNumber,
                                        void* lpDescription, FT_HANDLE* pftHandle);

// Open by serial number or description (pArg1 a NUL-terminated 8-bit
// string), or by location (pArg1 *is* the location id, cast to a pointer).
FT_STATUS FT_API FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle);

FT_STATUS FT_API FT_Close(FT_HANDLE ftHandle);

// Read the EEPROM into *pData. The caller sets Signature1/Signature2 and the
// four string pointers (buffers of the FT_EE_*_SIZE sizes above). A blank or
// corrupt EEPROM fails the read and leaves nothing to program back; the one
// exception is an upgrade cut short between its two writes (the new product
// id under the old checksum), which reads as the image the checksum vouches
// for, so that programming it again finishes the change.
FT_STATUS FT_API FT_EE_Read(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData);

// Program *pData into the EEPROM. Only valid after a good FT_EE_Read on the
// same handle: the new image is that read's image with just the changed
// fields patched in, written and then read back and verified. Requests the
// chip refuses while it is still there are sent again; a change that still
// fails is undone as far as the chip allows. FT_OK only when the read-back
// equals the new image; on failure the chip holds its image as read, the
// new image, or the recognisable cut-short upgrade.
FT_STATUS FT_API FT_EE_Program(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData);

// Read one 16-bit word of the EEPROM (word offsets 0 to 63 on the FT232R):
// one request to the chip, not retried, nothing decoded or checked. Changes
// nothing, so a good FT_EE_Read on the handle stays the base of the next
// FT_EE_Program.
FT_STATUS FT_API FT_ReadEE(FT_HANDLE ftHandle, DWORD dwWordOffset, WORD* lpwValue);

// The device's latency timer, in milliseconds (how long it holds a short
// answer before sending it): one request to the chip each.
FT_STATUS FT_API FT_GetLatencyTimer(FT_HANDLE ftHandle, UCHAR* pucTimer);
FT_STATUS FT_API FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucTimer);

}  // extern "C"
