// The driver core: the d2xx.h entry points, the same on every platform,
// over one backend (driver_backend.h). It owns every rule of the driver:
//  - handles: numbered, never reused, one per device;
//  - which device an open means: by location the one plugged in there, by
//    description the first that reports it; by serial number, of the
//    devices that report it, the first whose EEPROM still holds the old
//    product id (as this driver last read or wrote it, else as the device
//    enumerates), then a controller whose upgrade was cut short (it reports
//    none), then the first that reports it; a refused device that could be
//    the one asked for makes the answer FT_DEVICE_NOT_OPENED, not
//    FT_DEVICE_NOT_FOUND;
//  - the FT232R check before an EEPROM is read or written by FT232R rules;
//  - reading and programming the EEPROM by the shared rules (ee_program.h);
//  - listing, FT232Rs with the old ids first, then the other devices that
//    could be controllers (ft232r.h, couldBeController: known from what
//    they report unopened), then the rest; the
//    device information list opens no other device, not even for its
//    strings, so a program that chooses controllers from it (by place) never
//    touches another kind of device.
// This header adds what the vendor's interface does not have. Which of the
// core's files holds which rule: core_state.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "d2xx.h"
#include "device_facts.h"
#include "ee_bytes.h"

namespace d2xx {
class Backend;
namespace eeprom {
class WriteCopies;
}  // namespace eeprom
}  // namespace d2xx

namespace d2xx::core {

// Serve the entry points from `backend` from now on, closing every handle
// open on the one before; null goes back to defaultBackend(). For a program
// that carries two backends (the page: the browser's USB, and the demo's
// simulated bus).
void useBackend(Backend* backend);

// The last device refused while looking for the one FT_OpenEx was asked
// for, in the latest FT_OpenEx call; nothing when none was. Read right
// after a call that failed with FT_DEVICE_NOT_OPENED to tell why.
std::optional<DeviceRefusal> lastRefusal();

// Why entry `index` of the latest FT_CreateDeviceInfoList carries
// FT_FLAGS_OPENED; nothing for an entry that does not.
std::optional<Refusal> listedRefusal(DWORD index);

// Told of every EEPROM request of FT_EE_Read and FT_EE_Program as it
// completes, so a program can show how far a read or a change has come.
class EepromProgress {
public:
    enum class Phase { Reading, Writing };
    virtual ~EepromProgress() = default;
    // `total` 0 ends the phase.
    virtual void eepromProgress(Phase phase, std::size_t done, std::size_t total) = 0;
};
void setEepromProgress(EepromProgress* progress);

// Where FT_EE_Program keeps a copy of what it writes while the writes are
// in flight, and where FT_EE_Read (and an open by serial number) looks for
// one when nothing on a chip vouches for what it holds (write_copies.h):
// the program's own storage, installed at start-up (not owned; null keeps
// none).
void setWriteCopies(eeprom::WriteCopies* copies);
// The copies kept now (none without a store).
std::vector<eeprom::Image> keptCopies();

// The vendor library's one-word EEPROM write, FT_WriteEE, which the driver
// API does not offer: one request to the chip, not retried, nothing
// checked. The handle's last read is no base for a program call after it.
// For the simulated FTD2XX.DLL, which plays the vendor's library.
FT_STATUS writeWord(FT_HANDLE handle, DWORD wordOffset, WORD value);

// FT_EE_Read, and from the same read the 128 bytes it took off the chip:
// one read for a program that tells what a chip holds and may then program
// it from that read. `onChip` holds the bytes whenever every word was read,
// even when they make no good read (blank, a bad checksum); it is empty
// when the read itself failed.
FT_STATUS readRecordAndImage(FT_HANDLE handle, PFT_PROGRAM_DATA record,
                             std::optional<eeprom::Image>& onChip);

// The device a handle is open on, as it enumerated when it was opened.
std::optional<OpenedDevice> openedDevice(FT_HANDLE handle);

// How many handles are open.
std::size_t openHandleCount();

// Back to the start-up state: every handle closed, the device list and what
// was seen of each device forgotten, no progress listener and no copies.
// Tests run many program lifetimes in one process; the page's warm-up ends
// with it.
void resetToStartUp();

}  // namespace d2xx::core
