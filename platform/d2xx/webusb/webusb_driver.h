// The d2xx.h entry points' work on the browser's USB (WebUSB): listing the
// FTDI devices the page has been granted, opening one by serial number or
// description, and the FT232R's EEPROM requests. Opening a device opens it
// and nothing more: no interface is claimed and the device is not reset.
// Close releases it. entry_points.cpp binds these to the FT_ names.
#pragma once

#include <cstdint>
#include <optional>

#include "browser_usb.h"
#include "d2xx.h"
#include "webusb_eeprom.h"

namespace d2xx::webusb {

constexpr std::uint16_t kFtdiVendorId = 0x0403;

FT_STATUS ListDevices(BrowserUsb& usb, void* pArg1, void* pArg2, DWORD flags);
FT_STATUS OpenEx(BrowserUsb& usb, void* pArg1, DWORD flags, FT_HANDLE* pHandle);
FT_STATUS Close(BrowserUsb& usb, FT_HANDLE handle);
FT_STATUS EE_Read(BrowserUsb& usb, FT_HANDLE handle, PFT_PROGRAM_DATA data);
FT_STATUS EE_Program(BrowserUsb& usb, FT_HANDLE handle, PFT_PROGRAM_DATA data);
FT_STATUS ReadEE(BrowserUsb& usb, FT_HANDLE handle, DWORD wordOffset, WORD* value);

// Make sure the page may use a device: when it has been granted none of
// vendor 0x0403, show the browser's chooser filtered to `filters`. A user
// who comes back finds their device granted and sees no chooser. FT_OK
// when a device is granted now; FT_DEVICE_NOT_FOUND when the user chose
// none; FT_NOT_SUPPORTED without WebUSB.
FT_STATUS EnsureDeviceGranted(BrowserUsb& usb, std::span<const DeviceFilter> filters);

// EEPROM reads and changes report their progress here (null: nowhere).
void SetEepromProgress(EepromProgress* progress);

// The last device the system refused to open (since the last Clear), with
// its product id: a page can explain what to do.
struct Refusal {
    Answer answer = Answer::Other;
    std::uint16_t productId = 0;
};
std::optional<Refusal> LastRefusal();
void ClearLastRefusal();

// Forget every handle (closing the devices); for tests.
void ResetForTests(BrowserUsb& usb);

}  // namespace d2xx::webusb
