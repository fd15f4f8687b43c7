// The access unit: the program's only road to the FTDI driver. It holds the
// process-wide device state the driver calls fill, and reports every failing
// driver status in an error box before returning it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Failure.h"
#include "d2xx.h"

namespace device {
class ControllerSession;
}

namespace D2XXUnitnew {

// --- module-level state, one instance for the whole process ---------------
extern FT_HANDLE FTHandleValue;
extern DWORD FTDeviceCount;
extern std::string FTDeviceText;  // UTF-8
extern char SerialNumberBuffer[50];
extern char EEManufacturer[FT_EE_MANUFACTURER_SIZE];
extern char EEManufacturerId[FT_EE_MANUFACTURER_ID_SIZE];
extern char EEDescription[FT_EE_DESCRIPTION_SIZE];
extern char EESerialNumber[FT_EE_SERIAL_NUMBER_SIZE];
extern FT_PROGRAM_DATA EEProgramData;

// --- operations: each returns the status of its one driver call -----------
FT_STATUS GetFTDeviceCount();
FT_STATUS GetFTDeviceDescription(DWORD index);
FT_STATUS Open_USB_Device_By_Serial_Number(const std::string& serialNumber);
FT_STATUS ReadControllerEEPROM();
FT_STATUS ProgramControllerEEPROM();

// Compose "<label><status text>" and show it in the error box; nothing for
// status 0.
void ReportFTStatus(const std::string& label, FT_STATUS status);

// The error box text for a failing status (empty for FT_OK).
std::string FTStatusMessage(const std::string& label, FT_STATUS status);

// Put an 8-bit serial number into SerialNumberBuffer: at most 49 bytes, then
// a NUL; bytes after the terminator keep what an earlier call left there.
void LoadSerialNumberBuffer(const std::string& ansiSerialNumber);

// The error box. The windows bind it to a modal box; tests record it. The
// call returns when the user has dismissed the box. Unbound, errors go to
// standard error.
using ErrorBox = std::function<void(const std::string& message)>;
void SetErrorBox(ErrorBox box);

// Text conversion at the driver boundary: UTF-8 <-> the driver's 8-bit code
// page (the ANSI code page on Windows, Windows-1252 elsewhere).
std::string ToAnsi(const std::string& utf8);
std::string FromAnsi(const std::string& ansi);

// The unit's road to the controller: a session over the module-level state
// above. The operations above go through it; what a caller does on it
// directly shows no error box (the workflow's look at what a chip holds
// after a failed write).
device::ControllerSession& Session();

// Back to the start-up state: a held handle closed, the device state and the
// error box cleared. Tests run many program lifetimes in one process; the
// page's warm-up leaves the unit as it found it.
void ResetToStartUp();

}  // namespace D2XXUnitnew
