#include "Failure.h"

#include <array>

#include "driver_core.h"

namespace device {
namespace {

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

}  // namespace

Failure FailureOf(Call call, FT_STATUS status) {
    Failure failure{call, status, std::nullopt};
    if (status == FT_DEVICE_NOT_OPENED) failure.refusal = d2xx::core::lastRefusal();
    return failure;
}

const char* Label(Call call) {
    switch (call) {
        case Call::GetFTDeviceCount:
            return "GetFTDeviceCount";
        case Call::GetFTDeviceDescription:
            return "GetFTDeviceDescription";
        case Call::CreateDeviceInfoList:
            return "FT_CreateDeviceInfoList";
        case Call::GetDeviceInfoDetail:
            return "FT_GetDeviceInfoDetail";
        case Call::OpenBySerialNumber:
            return "Open_USB_Device_By_Serial_Number";
        case Call::OpenByLocation:
            return "Open_USB_Device_By_Location";
        case Call::ReadImage:
            return "FT_ReadEE";
        case Call::ReadRecord:
            return "FT_EE_Read ";  // the trailing blank is the box's
        case Call::ProgramRecord:
            return "FT_EE_Program";
    }
    return "";
}

std::string StatusMessage(const std::string& label, FT_STATUS status) {
    if (status == FT_OK) return {};
    if (status < kStatusTexts.size()) return label + kStatusTexts[status];
    // Statuses past the documented range still get a message the user can
    // quote, rather than an empty box.
    return label + " - Unknown error (status " + std::to_string(status) + ")";
}

std::string Describe(const Failure& failure) {
    return StatusMessage(Label(failure.call), failure.status);
}

std::string Describe(const d2xx::Refusal& refusal) {
    switch (refusal.cause) {
        case d2xx::Refusal::Cause::Denied:
            return "the system refused access";
        case d2xx::Refusal::Cause::Busy:
            return "another program or driver holds it";
        case d2xx::Refusal::Cause::Other:
            break;
    }
    return "it could not be opened";
}

}  // namespace device
