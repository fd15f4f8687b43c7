// One controller opened, with a handle and a record of its own, each driver
// call's failure answered as a value: the one road to a controller. The
// command line opens one session per controller by place; the access unit
// (D2XXUnitnew) is a session over its module-level state, opened by serial
// number, that shows each failure in its error box.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Failure.h"
#include "ProgramRecord.h"
#include "d2xx.h"
#include "ee_bytes.h"

namespace device {

// Where a session keeps its handle, its record and the record's string
// buffers.
struct SessionState {
    FT_HANDLE* handle;
    FT_PROGRAM_DATA* record;
    RecordBuffers buffers;
};

class ControllerSession {
public:
    // A session with state of its own; its handle is closed when it ends.
    ControllerSession();
    // A session over state kept elsewhere, which outlives it; the handle
    // stays open when the session ends (the access unit's, held until the
    // program ends).
    explicit ControllerSession(const SessionState& state);
    ~ControllerSession();
    ControllerSession(const ControllerSession&) = delete;
    ControllerSession& operator=(const ControllerSession&) = delete;

    // FT_OpenEx by location, or by serial number (8-bit text, NUL-ended).
    // A session holds at most one handle: opening again closes the earlier
    // one first, since the driver refuses a second open of a device this
    // process holds.
    std::optional<Failure> Open(DWORD location);
    std::optional<Failure> OpenBySerialNumber(const char* serialNumber);
    void Close();
    bool IsOpen() const { return *state_.handle != nullptr; }
    FT_HANDLE Handle() const { return *state_.handle; }

    // FT_EE_Read into the record, prepared as for every read
    // (PrepareRecordForRead).
    std::optional<Failure> ReadRecord();
    // The same read, with the 128 bytes it took off the chip
    // (driver_core.h, readRecordAndImage): `image` holds them whenever every
    // word was read, good read or not.
    std::optional<Failure> ReadRecordAndImage(std::optional<d2xx::eeprom::Image>& image);
    // FT_EE_Program of the record.
    std::optional<Failure> ProgramRecord();
    FT_PROGRAM_DATA& Record() { return *state_.record; }
    const FT_PROGRAM_DATA& Record() const { return *state_.record; }

    // A look at the EEPROM, not a read to act on: the 128 bytes as the chip
    // holds them now, one FT_ReadEE per word (each retried as the driver
    // retries its own requests). `wordRead` is told after each word; `out`
    // is changed only on success.
    using WordProgress = std::function<void(std::size_t wordsRead)>;
    std::optional<Failure> ReadImage(d2xx::eeprom::Image& out, const WordProgress& wordRead = {});
    // One word as the chip holds it: one FT_ReadEE, not retried.
    std::optional<Failure> ReadWord(std::uint16_t address, WORD& value);

private:
    struct Own {
        FT_HANDLE handle = nullptr;
        std::array<char, FT_EE_MANUFACTURER_SIZE> manufacturer{};
        std::array<char, FT_EE_MANUFACTURER_ID_SIZE> manufacturerId{};
        std::array<char, FT_EE_DESCRIPTION_SIZE> description{};
        std::array<char, FT_EE_SERIAL_NUMBER_SIZE> serialNumber{};
        FT_PROGRAM_DATA record{};
    };
    std::optional<Failure> Opened(Call call, FT_STATUS status, FT_HANDLE handle);

    std::unique_ptr<Own> own_;  // empty for a session over state kept elsewhere
    SessionState state_;
};

}  // namespace device
