#include "D2XXUnitnew.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Failure.h"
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
std::optional<device::Failure> LastFailure;

namespace {

ErrorBox errorBox;

// The serial number buffer holds at most this many bytes of text, then a NUL.
constexpr std::size_t kSerialNumberTextMax = sizeof(SerialNumberBuffer) - 1;

// Report a failing status under the call's label and keep it as the last
// failure, then hand the status back.
FT_STATUS Checked(device::Call call, FT_STATUS status) {
    if (status != FT_OK) {
        LastFailure = device::FailureOf(call, status);
        ReportFTStatus(device::Label(call), status);
    }
    return status;
}

}  // namespace

std::string FTStatusMessage(const std::string& label, FT_STATUS status) {
    return device::StatusMessage(label, status);
}

void ReportFTStatus(const std::string& label, FT_STATUS status) {
    if (status == FT_OK) return;
    const std::string message = FTStatusMessage(label, status);
    if (errorBox) {
        errorBox(message);
    } else {
        // stdio, not iostream: the page carries no stream or locale code.
        std::fputs(("Error: " + message + '\n').c_str(), stderr);
    }
}

void SetErrorBox(ErrorBox box) { errorBox = std::move(box); }

std::string ToAnsi(const std::string& utf8) { return ansi::FromUtf8(utf8); }
std::string FromAnsi(const std::string& ansi) { return ansi::ToUtf8(ansi); }

FT_STATUS GetFTDeviceCount() {
    return Checked(device::Call::GetFTDeviceCount,
                   FT_ListDevices(&FTDeviceCount, nullptr, FT_LIST_NUMBER_ONLY));
}

FT_STATUS GetFTDeviceDescription(DWORD index) {
    // The driver takes the index itself in the pointer argument.
    void* indexArg = reinterpret_cast<void*>(
        static_cast<std::uintptr_t>(index));  // NOLINT(performance-no-int-to-ptr)
    const FT_STATUS status =
        FT_ListDevices(indexArg, EEDescription, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
    if (status != FT_OK) return Checked(device::Call::GetFTDeviceDescription, status);
    // A description that fills the whole buffer has no terminator.
    const auto* end =
        static_cast<const char*>(std::memchr(EEDescription, '\0', sizeof EEDescription));
    const std::size_t length =
        end ? static_cast<std::size_t>(end - EEDescription) : sizeof EEDescription;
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
    return Checked(device::Call::OpenBySerialNumber,
                   FT_OpenEx(SerialNumberBuffer, FT_OPEN_BY_SERIAL_NUMBER, &FTHandleValue));
}

FT_STATUS ReadControllerEEPROM() {
    // The record is prepared the same way before every read, so that after a
    // failed read ProductId reads 0 unless the driver wrote to it.
    device::PrepareRecordForRead(EEProgramData,
                                 {EEManufacturer, EEManufacturerId, EEDescription, EESerialNumber});
    return Checked(device::Call::ReadRecord, FT_EE_Read(FTHandleValue, &EEProgramData));
}

FT_STATUS ProgramControllerEEPROM() {
    return Checked(device::Call::ProgramRecord, FT_EE_Program(FTHandleValue, &EEProgramData));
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
    LastFailure.reset();
    errorBox = nullptr;
}

}  // namespace D2XXUnitnew
