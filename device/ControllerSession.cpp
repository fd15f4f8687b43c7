#include "ControllerSession.h"

#include <cstdint>
#include <memory>

#include "driver_core.h"
#include "ee_program.h"
#include "list_request.h"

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

std::optional<Failure> failed(Call call, FT_STATUS status) {
    if (status == FT_OK) return std::nullopt;
    return FailureOf(call, status);
}

}  // namespace

ControllerSession::ControllerSession()
    : own_(std::make_unique<Own>()),
      state_{&own_->handle,
             &own_->record,
             {own_->manufacturer.data(), own_->manufacturerId.data(), own_->description.data(),
              own_->serialNumber.data()}} {}

ControllerSession::ControllerSession(const SessionState& state) : state_(state) {}

ControllerSession::~ControllerSession() {
    if (own_) Close();
}

void ControllerSession::Close() {
    if (*state_.handle != nullptr) FT_Close(*state_.handle);
    *state_.handle = nullptr;
}

std::optional<Failure> ControllerSession::Opened(Call call, FT_STATUS status, FT_HANDLE handle) {
    if (status != FT_OK) return FailureOf(call, status);
    *state_.handle = handle;
    return std::nullopt;
}

std::optional<Failure> ControllerSession::Open(DWORD location) {
    Close();
    FT_HANDLE handle = nullptr;
    const FT_STATUS status =
        FT_OpenEx(d2xx::integerArgument(location), FT_OPEN_BY_LOCATION, &handle);
    return Opened(Call::OpenByLocation, status, handle);
}

std::optional<Failure> ControllerSession::OpenBySerialNumber(const char* serialNumber) {
    Close();
    // The driver writes the handle it grants, and nothing on failure.
    const FT_STATUS status =
        FT_OpenEx(const_cast<char*>(serialNumber), FT_OPEN_BY_SERIAL_NUMBER, state_.handle);
    return failed(Call::OpenBySerialNumber, status);
}

std::optional<Failure> ControllerSession::ReadRecord() {
    PrepareRecordForRead(*state_.record, state_.buffers);
    return failed(Call::ReadRecord, FT_EE_Read(*state_.handle, state_.record));
}

std::optional<Failure> ControllerSession::ReadRecordAndImage(
    std::optional<d2xx::eeprom::Image>& image) {
    PrepareRecordForRead(*state_.record, state_.buffers);
    return failed(Call::ReadRecord,
                  d2xx::core::readRecordAndImage(*state_.handle, state_.record, image));
}

std::optional<Failure> ControllerSession::ProgramRecord() {
    return failed(Call::ProgramRecord, FT_EE_Program(*state_.handle, state_.record));
}

std::optional<Failure> ControllerSession::ReadImage(d2xx::eeprom::Image& out,
                                                    const WordProgress& wordRead) {
    if (*state_.handle == nullptr) return FailureOf(Call::ReadImage, FT_INVALID_HANDLE);
    ReadEEPort port(*state_.handle, wordRead);
    return failed(Call::ReadImage, d2xx::eeprom::readImage(port, out));
}

std::optional<Failure> ControllerSession::ReadWord(std::uint16_t address, WORD& value) {
    const FT_STATUS status =
        *state_.handle == nullptr ? FT_INVALID_HANDLE : FT_ReadEE(*state_.handle, address, &value);
    return failed(Call::ReadImage, status);
}

}  // namespace device
