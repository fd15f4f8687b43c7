#include "scripted_driver.h"

#include <cstring>
#include <optional>

#include "driver_core.h"

namespace scripted {

namespace {
Driver current;

FT_STATUS Pop(std::deque<FT_STATUS>& queue) {
    if (queue.empty()) return FT_OK;
    const FT_STATUS s = queue.front();
    queue.pop_front();
    return s;
}

// Any non-null value will do; the unit only passes it back.
int handleToken;
}  // namespace

Driver& driver() { return current; }
void reset() { current = Driver{}; }

}  // namespace scripted

using scripted::driver;

extern "C" FT_STATUS FT_API FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) {
    const FT_STATUS s = scripted::Pop(driver().listStatus);
    if (s != FT_OK) return s;
    if (Flags == FT_LIST_NUMBER_ONLY) {
        *static_cast<DWORD*>(pArg1) = driver().count;
    } else {
        std::strncpy(static_cast<char*>(pArg2), driver().description.c_str(), FT_LIST_STRING_SIZE);
    }
    return FT_OK;
}

extern "C" FT_STATUS FT_API FT_OpenEx(void* pArg1, DWORD, FT_HANDLE* pHandle) {
    ++driver().openCalls;
    driver().lastOpenedSerial = static_cast<const char*>(pArg1);
    const FT_STATUS s = scripted::Pop(driver().openStatus);
    if (s == FT_OK) *pHandle = &scripted::handleToken;
    return s;
}

extern "C" FT_STATUS FT_API FT_Close(FT_HANDLE) {
    ++driver().closeCalls;
    return FT_OK;
}

extern "C" FT_STATUS FT_API FT_EE_Read(FT_HANDLE, PFT_PROGRAM_DATA pData) {
    ++driver().readCalls;
    driver().fillRecord(*pData);
    return scripted::Pop(driver().readStatus);
}

// What the driver core adds to the entry points: this driver refuses no
// device and keeps no list; its reads give a record and never an image.
std::optional<d2xx::core::DeviceRefusal> d2xx::core::lastRefusal() { return std::nullopt; }
std::optional<d2xx::Refusal> d2xx::core::listedRefusal(DWORD) { return std::nullopt; }
FT_STATUS d2xx::core::readRecordAndImage(FT_HANDLE handle, PFT_PROGRAM_DATA record,
                                         std::optional<eeprom::Image>& image) {
    image.reset();
    return FT_EE_Read(handle, record);
}

// No copies of an upgrade kept off the chip: nothing vouches for a chip
// its own checksum does not.
std::vector<d2xx::eeprom::Image> d2xx::core::keptCopies() { return {}; }

// Nothing to tell of the device a handle is on, and no progress.
std::optional<d2xx::core::OpenedDevice> d2xx::core::openedDevice(FT_HANDLE) { return std::nullopt; }
void d2xx::core::setEepromProgress(EepromProgress*) {}

// The device information list and single words are not scripted.
extern "C" FT_STATUS FT_API FT_CreateDeviceInfoList(DWORD*) { return FT_NOT_SUPPORTED; }
extern "C" FT_STATUS FT_API FT_GetDeviceInfoDetail(DWORD, DWORD*, DWORD*, DWORD*, DWORD*, void*,
                                                   void*, FT_HANDLE*) {
    return FT_NOT_SUPPORTED;
}
extern "C" FT_STATUS FT_API FT_ReadEE(FT_HANDLE, DWORD, WORD*) { return FT_NOT_SUPPORTED; }

extern "C" FT_STATUS FT_API FT_EE_Program(FT_HANDLE, PFT_PROGRAM_DATA) {
    ++driver().programCalls;
    return scripted::Pop(driver().programStatus);
}
