#include "webusb_eeprom.h"

#include <algorithm>
#include <array>

#include "webusb_status.h"

// No write preamble here, unlike the libusb backend: its purge, modem
// status poll and latency timer address the serial engine, which on some
// systems a driver of the browser's host owns; the EEPROM requests alone
// are what the chip needs to read and write its cells.

namespace d2xx::webusb {
namespace {

constexpr std::uint8_t kReadEeprom = 0x90;
constexpr std::uint8_t kWriteEeprom = 0x91;

}  // namespace

// A transfer that failed as a whole: the device may have gone in the
// middle of it, which the browser tells only by no longer listing it.
FT_STATUS EepromPort::failed(Answer answer, Operation operation) {
    if (answer == Answer::TransferError && !usb_.connected(device_)) return FT_DEVICE_NOT_FOUND;
    return statusFromAnswer(answer, operation);
}

FT_STATUS EepromPort::readWord(std::uint16_t address, std::uint16_t& value) {
    std::array<std::uint8_t, 2> bytes{};
    std::size_t received = 0;
    const Answer answer = usb_.vendorIn(device_, {kReadEeprom, 0, address}, bytes, received);
    step();
    if (answer != Answer::Ok) return failed(answer, Operation::EepromRead);
    if (received != bytes.size()) return FT_EEPROM_READ_FAILED;
    value = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    return FT_OK;
}

FT_STATUS EepromPort::writeWord(std::uint16_t address, std::uint16_t value) {
    const Answer answer = usb_.vendorOut(device_, {kWriteEeprom, value, address});
    step();
    return answer == Answer::Ok ? FT_OK : failed(answer, Operation::EepromWrite);
}

void EepromPort::track(EepromProgress* progress, EepromProgress::Phase phase, std::size_t total) {
    progress_ = progress;
    phase_ = phase;
    done_ = 0;
    total_ = total;
    if (progress_ != nullptr) progress_->eepromProgress(phase_, 0, total_);
}

void EepromPort::step() {
    if (progress_ == nullptr) return;
    // Retries and undoing may send more requests than planned.
    done_ = std::min(done_ + 1, total_);
    progress_->eepromProgress(phase_, done_, total_);
}

}  // namespace d2xx::webusb
