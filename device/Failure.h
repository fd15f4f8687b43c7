// A driver call that failed, as a value: which call, the status the driver
// answered, and for a refused open which device refused and why. Made here,
// where the driver is called; carried by results up to every front end;
// worded in one place (Describe) the way the access unit's error boxes
// word it.
#pragma once

#include <optional>
#include <string>

#include "d2xx.h"
#include "device_facts.h"

namespace device {

enum class Call {
    GetFTDeviceCount,
    GetFTDeviceDescription,
    // The device list of programs that serve several controllers.
    CreateDeviceInfoList,
    GetDeviceInfoDetail,
    OpenBySerialNumber,
    OpenByLocation,
    ReadImage,  // the EEPROM word by word
    ReadRecord,
    ProgramRecord,
};

struct Failure {
    Call call = Call::CreateDeviceInfoList;
    FT_STATUS status = FT_OTHER_ERROR;
    // For a refused open (FT_DEVICE_NOT_OPENED): the device the system kept
    // from us, and why, where the driver could tell.
    std::optional<d2xx::core::DeviceRefusal> refusal;
};

// The failure of `call` with `status`, with the driver's refusal when the
// status says the device could not be opened.
Failure FailureOf(Call call, FT_STATUS status);

// The label an error box shows for a call: the access unit's operation or
// its driver call ("Open_USB_Device_By_Serial_Number", "FT_EE_Read ").
const char* Label(Call call);

// "<label><status text>", exactly as the error box shows it.
std::string StatusMessage(const std::string& label, FT_STATUS status);
std::string Describe(const Failure& failure);

// Why a device was refused, in a few words for a person ("no permission to
// open it", "another program or driver holds it").
std::string Describe(const d2xx::Refusal& refusal);

}  // namespace device
