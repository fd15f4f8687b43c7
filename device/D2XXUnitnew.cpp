#include "D2XXUnitnew.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "ControllerSession.h"
#include "Failure.h"
#include "ansi_text.h"
#include "list_request.h"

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

// Report a failure under its call's label, then hand its status back.
FT_STATUS Reported(const std::optional<device::Failure>& failure) {
    if (!failure) return FT_OK;
    ReportFTStatus(device::Label(failure->call), failure->status);
    return failure->status;
}

FT_STATUS Checked(device::Call call, FT_STATUS status) {
    return Reported(status == FT_OK ? std::nullopt
                                    : std::optional(device::FailureOf(call, status)));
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
    const FT_STATUS status = FT_ListDevices(d2xx::integerArgument(index), EEDescription,
                                            FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
    if (status != FT_OK) return Checked(device::Call::GetFTDeviceDescription, status);
    // A description that fills the whole buffer has no terminator.
    FTDeviceText = FromAnsi(d2xx::boundedText(EEDescription, sizeof EEDescription));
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
    return Reported(Session().OpenBySerialNumber(SerialNumberBuffer));
}

FT_STATUS ReadControllerEEPROM() {
    // The record is prepared the same way before every read, so that after a
    // failed read ProductId reads 0 unless the driver wrote to it.
    return Reported(Session().ReadRecord());
}

FT_STATUS ProgramControllerEEPROM() { return Reported(Session().ProgramRecord()); }

device::ControllerSession& Session() {
    static device::ControllerSession session(
        {&FTHandleValue,
         &EEProgramData,
         {EEManufacturer, EEManufacturerId, EEDescription, EESerialNumber}});
    return session;
}

void ResetToStartUp() {
    Session().Close();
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
