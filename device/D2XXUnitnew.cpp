#include "D2XXUnitnew.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <utility>

#include "ProgramRecord.h"
#include "ansi_text.h"

namespace D2XXUnitnew {

FT_HANDLE FTHandleValue = nullptr;
DWORD FTDeviceCount = 0;
std::string FTDeviceText;
char SerialNumberBuffer[50] = {};
char EEManufacturer[FT_EE_MANUFACTURER_SIZE] = {};
char EEManufacturerId[FT_EE_MANUFACTURER_ID_SIZE] = {};
char EEDescription[FT_EE_DESCRIPTION_SIZE] = {};
char EESerialNumber[FT_EE_SERIAL_NUMBER_SIZE] = {};
FT_PROGRAM_DATA EEProgramData = {};

namespace {

ErrorBox errorBox;

// The serial number buffer holds at most this many bytes of text, then a NUL.
constexpr std::size_t kSerialNumberTextMax = sizeof(SerialNumberBuffer) - 1;

// Texts appended to an operation's label, by driver status.
constexpr std::array<const char*, 18> kStatusTexts = {
    "",
    " - Invalid handle...",
    " - Device not found...",
    " - Device not opened...",
    " - General IO error...",
    " - Insufficient resources...",
    " - Invalid parameter...",
    " - Invalid baud rate...",
    " Device not opened for erase...",
    " Device not opened for write...",
    " - Failed to write...",
    " - EEPROM read failed...",
    " - EEPROM write failed...",
    " - EEPROM erase failed...",
    " - EEPROM not present...",
    " - EEPROM not programmed...",
    " - Invalid arguments...",
    " - Other error ...",
};

// Report a failing status under the label, then hand the status back.
FT_STATUS Checked(const char* label, FT_STATUS status) {
    if (status != FT_OK) ReportFTStatus(label, status);
    return status;
}

}  // namespace

std::string FTStatusMessage(const std::string& label, FT_STATUS status) {
    if (status == FT_OK) return {};
    if (status < kStatusTexts.size()) return label + kStatusTexts[status];
    // Statuses past the documented range still get a message the user can
    // quote, rather than an empty box.
    return label + " - Unknown error (status " + std::to_string(status) + ")";
}

void ReportFTStatus(const std::string& label, FT_STATUS status) {
    if (status == FT_OK) return;
    const std::string message = FTStatusMessage(label, status);
    if (errorBox) {
        errorBox(message);
    } else {
        std::cerr << "Error: " << message << '\n';
    }
}

void SetErrorBox(ErrorBox box) { errorBox = std::move(box); }

std::string ToAnsi(const std::string& utf8) { return ansi::FromUtf8(utf8); }
std::string FromAnsi(const std::string& ansi) { return ansi::ToUtf8(ansi); }

FT_STATUS GetFTDeviceCount() {
    return Checked("GetFTDeviceCount",
                   FT_ListDevices(&FTDeviceCount, nullptr, FT_LIST_NUMBER_ONLY));
}

FT_STATUS GetFTDeviceDescription(DWORD index) {
    // The driver takes the index itself in the pointer argument.
    void* indexArg = reinterpret_cast<void*>(static_cast<std::uintptr_t>(index));  // NOLINT(performance-no-int-to-ptr)
    const FT_STATUS status =
        FT_ListDevices(indexArg, EEDescription, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
    if (status != FT_OK) return Checked("GetFTDeviceDescription", status);
    // A description that fills the whole buffer has no terminator.
    const auto* end = static_cast<const char*>(std::memchr(EEDescription, '\0', sizeof EEDescription));
    const std::size_t length = end ? static_cast<std::size_t>(end - EEDescription) : sizeof EEDescription;
    FTDeviceText = FromAnsi(std::string(EEDescription, length));
    return status;
}

void LoadSerialNumberBuffer(const std::string& ansiSerialNumber) {
    SerialNumberBuffer[0] = '\0';
    const std::size_t n = std::min(ansiSerialNumber.size(), kSerialNumberTextMax);
    if (n > 0) {
        std::memcpy(SerialNumberBuffer, ansiSerialNumber.data(), n);
        SerialNumberBuffer[n] = '\0';
    }
}

FT_STATUS Open_USB_Device_By_Serial_Number(const std::string& serialNumber) {
    LoadSerialNumberBuffer(ToAnsi(serialNumber));
    // A handle from an earlier open is released first: the driver refuses a
    // second open of a device this process already holds, which would turn
    // every Upgrade after the first into "Device not opened".
    if (FTHandleValue != nullptr) {
        FT_Close(FTHandleValue);
        FTHandleValue = nullptr;
    }
    return Checked("Open_USB_Device_By_Serial_Number",
                   FT_OpenEx(SerialNumberBuffer, FT_OPEN_BY_SERIAL_NUMBER, &FTHandleValue));
}

FT_STATUS ReadControllerEEPROM() {
    // The record is prepared the same way before every read, so that after a
    // failed read ProductId reads 0 unless the driver wrote to it.
    device::PrepareRecordForRead(
        EEProgramData, {EEManufacturer, EEManufacturerId, EEDescription, EESerialNumber});
    return Checked("FT_EE_Read ", FT_EE_Read(FTHandleValue, &EEProgramData));
}

FT_STATUS ProgramControllerEEPROM() {
    return Checked("FT_EE_Program", FT_EE_Program(FTHandleValue, &EEProgramData));
}

void ResetForTests() {
    if (FTHandleValue != nullptr) FT_Close(FTHandleValue);
    FTHandleValue = nullptr;
    FTDeviceCount = 0;
    FTDeviceText.clear();
    std::memset(SerialNumberBuffer, 0, sizeof SerialNumberBuffer);
    std::memset(EEManufacturer, 0, sizeof EEManufacturer);
    std::memset(EEManufacturerId, 0, sizeof EEManufacturerId);
    std::memset(EEDescription, 0, sizeof EEDescription);
    std::memset(EESerialNumber, 0, sizeof EESerialNumber);
    EEProgramData = FT_PROGRAM_DATA{};
    errorBox = nullptr;
}

}  // namespace D2XXUnitnew
