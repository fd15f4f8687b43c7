#include "ControllerSession.h"

#include <cstdint>

#include "D2XXUnitnew.h"
#include "ProgramRecord.h"
#include "ee_program.h"

namespace device {
namespace {

// The chip's words through FT_ReadEE, so that the shared reading order and
// retries of ee_program.h apply to it.
class ReadEEPort final : public d2xx::eeprom::WordPort {
public:
    ReadEEPort(FT_HANDLE handle, const ControllerSession::WordProgress& progress)
        : handle_(handle), progress_(progress) {}

    FT_STATUS readWord(std::uint16_t address, std::uint16_t& value) override {
        WORD word = 0;
        const FT_STATUS status = FT_ReadEE(handle_, address, &word);
        if (status != FT_OK) return status;
        value = word;
        if (progress_) progress_(static_cast<std::size_t>(address) + 1);
        return FT_OK;
    }
    FT_STATUS writeWord(std::uint16_t, std::uint16_t) override { return FT_NOT_SUPPORTED; }

private:
    FT_HANDLE handle_;
    const ControllerSession::WordProgress& progress_;
};

}  // namespace

ControllerSession::~ControllerSession() { Close(); }

void ControllerSession::Close() {
    if (handle_ != nullptr) FT_Close(handle_);
    handle_ = nullptr;
}

FT_STATUS ControllerSession::Open(DWORD location) {
    Close();
    FT_HANDLE handle = nullptr;
    // The driver takes the location itself in the pointer argument.
    void* locationArg = reinterpret_cast<void*>(
        static_cast<std::uintptr_t>(location));  // NOLINT(performance-no-int-to-ptr)
    const FT_STATUS status = FT_OpenEx(locationArg, FT_OPEN_BY_LOCATION, &handle);
    if (status == FT_OK) handle_ = handle;
    return status;
}

FT_STATUS ControllerSession::ReadImage(d2xx::eeprom::Image& out, const WordProgress& wordRead) {
    if (handle_ == nullptr) return FT_INVALID_HANDLE;
    ReadEEPort port(handle_, wordRead);
    return d2xx::eeprom::readImage(port, out);
}

FT_STATUS ControllerSession::ReadRecord() {
    PrepareRecordForRead(record_, {manufacturer_.data(), manufacturerId_.data(),
                                   description_.data(), serialNumber_.data()});
    if (handle_ == nullptr) return FT_INVALID_HANDLE;
    return FT_EE_Read(handle_, &record_);
}

FT_STATUS ControllerSession::ProgramRecord() {
    if (handle_ == nullptr) return FT_INVALID_HANDLE;
    return FT_EE_Program(handle_, &record_);
}

std::string FailureText(const std::string& label, FT_STATUS status) {
    return D2XXUnitnew::FTStatusMessage(label, status);
}

}  // namespace device
