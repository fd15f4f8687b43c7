// One controller opened where it is plugged in, with a handle, a record and
// string buffers of its own, for programs that serve several controllers in
// turn (the command line). It makes the same driver calls as the access
// unit, FT_EE_Read and FT_EE_Program on a record prepared the same way, but
// shows no error box: each call returns the driver status, and
// FailureText() words it as the access unit's box would.
//
// The handle is closed when the session ends.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>

#include "d2xx.h"
#include "ee_image.h"

namespace device {

class ControllerSession {
public:
    ControllerSession() = default;
    ~ControllerSession();
    ControllerSession(const ControllerSession&) = delete;
    ControllerSession& operator=(const ControllerSession&) = delete;

    // FT_OpenEx by location. A session holds at most one handle: opening
    // again closes the earlier one first.
    FT_STATUS Open(DWORD location);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }

    // The 128 bytes as the chip holds them, one FT_ReadEE per word (each
    // retried as the driver retries its own requests), nothing decoded.
    // `wordRead` is told after each word. `out` is changed only on success.
    using WordProgress = std::function<void(std::size_t wordsRead)>;
    FT_STATUS ReadImage(d2xx::eeprom::Image& out, const WordProgress& wordRead = {});

    // FT_EE_Read into the session's record, prepared as the access unit
    // prepares its own; FT_EE_Program of that record.
    FT_STATUS ReadRecord();
    FT_STATUS ProgramRecord();
    FT_PROGRAM_DATA& Record() { return record_; }
    const FT_PROGRAM_DATA& Record() const { return record_; }

private:
    FT_HANDLE handle_ = nullptr;
    std::array<char, FT_EE_MANUFACTURER_SIZE> manufacturer_{};
    std::array<char, FT_EE_MANUFACTURER_ID_SIZE> manufacturerId_{};
    std::array<char, FT_EE_DESCRIPTION_SIZE> description_{};
    std::array<char, FT_EE_SERIAL_NUMBER_SIZE> serialNumber_{};
    FT_PROGRAM_DATA record_{};
};

// The labels of the driver calls, as the access unit's error boxes name them.
inline constexpr const char* kOpenByLocationLabel = "Open_USB_Device_By_Location";
inline constexpr const char* kReadImageLabel = "FT_ReadEE";
inline constexpr const char* kReadLabel = "FT_EE_Read ";
inline constexpr const char* kProgramLabel = "FT_EE_Program";

// "<label><status text>", as the access unit words its error boxes.
std::string FailureText(const std::string& label, FT_STATUS status);

}  // namespace device
