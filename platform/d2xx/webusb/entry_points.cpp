// The d2xx.h entry points of the page's module. The module carries two
// drivers: the browser's USB, and the simulated bus for the demo, whose
// entry points are compiled under the demo_ prefix (see CMakeLists.txt).
#include <optional>

#include "browser_usb_emscripten.h"
#include "controller_image.h"
#include "d2xx.h"
#include "module_driver.h"
#include "sim_bus.h"
#include "webusb_driver.h"

extern "C" {
FT_STATUS demo_FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags);
FT_STATUS demo_FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle);
FT_STATUS demo_FT_Close(FT_HANDLE ftHandle);
FT_STATUS demo_FT_EE_Read(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData);
FT_STATUS demo_FT_EE_Program(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData);
FT_STATUS demo_FT_ReadEE(FT_HANDLE ftHandle, DWORD dwWordOffset, WORD* lpwValue);
}

namespace d2xx::webusb {
namespace {

bool onSimulatedBus = false;
std::optional<Failure> lastFailure;

FT_STATUS noted(Call call, FT_STATUS status) {
    if (status != FT_OK) lastFailure = Failure{call, status};
    return status;
}

}  // namespace

BrowserUsb& Browser() {
    static EmscriptenUsb usb;
    return usb;
}

void UseSimulatedBus() {
    if (onSimulatedBus) return;
    sim::attach(sim::makeControllerImage());
    onSimulatedBus = true;
}

bool OnSimulatedBus() { return onSimulatedBus; }

std::optional<Failure> LastFailure() { return lastFailure; }

void ClearLastFailure() {
    lastFailure.reset();
    ClearLastRefusal();
}

}  // namespace d2xx::webusb

using d2xx::webusb::Browser;
using d2xx::webusb::Call;
using d2xx::webusb::noted;
using d2xx::webusb::onSimulatedBus;

extern "C" {

FT_STATUS FT_API FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) {
    return noted(Call::ListDevices,
                 onSimulatedBus ? demo_FT_ListDevices(pArg1, pArg2, Flags)
                                : d2xx::webusb::ListDevices(Browser(), pArg1, pArg2, Flags));
}

FT_STATUS FT_API FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    return noted(Call::OpenEx, onSimulatedBus
                                   ? demo_FT_OpenEx(pArg1, Flags, pHandle)
                                   : d2xx::webusb::OpenEx(Browser(), pArg1, Flags, pHandle));
}

FT_STATUS FT_API FT_Close(FT_HANDLE ftHandle) {
    return onSimulatedBus ? demo_FT_Close(ftHandle) : d2xx::webusb::Close(Browser(), ftHandle);
}

FT_STATUS FT_API FT_EE_Read(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData) {
    return noted(Call::EE_Read, onSimulatedBus ? demo_FT_EE_Read(ftHandle, pData)
                                               : d2xx::webusb::EE_Read(Browser(), ftHandle, pData));
}

FT_STATUS FT_API FT_EE_Program(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData) {
    return noted(Call::EE_Program, onSimulatedBus
                                       ? demo_FT_EE_Program(ftHandle, pData)
                                       : d2xx::webusb::EE_Program(Browser(), ftHandle, pData));
}

FT_STATUS FT_API FT_ReadEE(FT_HANDLE ftHandle, DWORD dwWordOffset, WORD* lpwValue) {
    return onSimulatedBus ? demo_FT_ReadEE(ftHandle, dwWordOffset, lpwValue)
                          : d2xx::webusb::ReadEE(Browser(), ftHandle, dwWordOffset, lpwValue);
}

}  // extern "C"
