#include "webusb_eeprom.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ft232r.h"
#include "webusb_status.h"

// Reading several words (the whole image, a pair: WordPort::readWords):
// their requests go out together, and their answers are handed out one by
// one as the rules take them. Each browser request is a round trip through
// the browser's USB service; sent together they overlap. A word whose
// request failed is handed out as that failure; the rules' next attempt
// sends a request of its own.
//
// The latency timer (read with 0x0A, set with 0x09, at the serial engine's
// interface index) goes to the device recipient too, as the EEPROM's
// requests do: it needs no claimed interface, whichever driver of the
// browser's host serves the serial port.

namespace d2xx::webusb {

using ft232r::kGetLatencyTimer;
using ft232r::kInterfaceA;
using ft232r::kReadEeprom;
using ft232r::kSetLatencyTimer;
using ft232r::kWriteEeprom;

// A transfer that failed as a whole: the device may have gone in the
// middle of it, which the browser tells only by no longer listing it.
//
// A transfer that timed out was cancelled by closing the device (the glue's
// only way to take back what the device still holds), and the requests
// sent with it then find the device closed. Like a stall, that is one
// request's misfortune, not the device's: the device is opened again and the
// request counts as a transient failure, which the rules send again. Only a
// device that cannot be opened again ends the call: gone, or refused.
FT_STATUS EepromPort::failed(Answer answer, Operation operation) {
    if (answer == Answer::TransferError && !usb_.connected(device_)) return FT_DEVICE_NOT_FOUND;
    if (answer == Answer::Timeout || answer == Answer::NotOpen) {
        reopened_ = true;
        const Answer reopened = usb_.open(device_);
        if (reopened == Answer::Ok) return FT_IO_ERROR;
        if (!usb_.connected(device_)) return FT_DEVICE_NOT_FOUND;
        return statusFromAnswer(reopened, Operation::Open);
    }
    return statusFromAnswer(answer, operation);
}

FT_STATUS EepromPort::readStatus(Answer answer, std::size_t received) {
    if (answer != Answer::Ok) return failed(answer, Operation::EepromRead);
    return received == 2 ? FT_OK : FT_EEPROM_READ_FAILED;
}

FT_STATUS EepromPort::readWord(std::uint16_t address, std::uint16_t& value) {
    std::array<std::uint8_t, 2> bytes{};
    std::size_t received = 0;
    const Answer answer = usb_.vendorIn(device_, {kReadEeprom, 0, address}, bytes, received);
    const FT_STATUS status = readStatus(answer, received);
    if (status == FT_OK) value = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    return status;
}

void EepromPort::readWords(std::uint16_t first, std::uint16_t count, const TakeWord& take) {
    const auto end = static_cast<std::uint16_t>(first + count);
    for (std::uint16_t next = first; next < end;) {
        std::vector<std::uint16_t> indices;
        for (std::uint16_t address = next; address < end; ++address) indices.push_back(address);
        std::vector<Answer> answers(indices.size());
        std::vector<std::uint16_t> values(indices.size());
        std::vector<std::size_t> received(indices.size());
        usb_.vendorInWords(device_, kReadEeprom, indices, answers, values, received);
        reopened_ = false;
        for (std::size_t i = 0; i < indices.size(); ++i) {
            eeprom::WordRead read{indices[i], readStatus(answers[i], received[i]), values[i]};
            if (!take(read)) return;
            ++next;
            // Answers after a reopen were sent to the device as it was
            // before: the rest are asked for again.
            if (reopened_) break;
        }
    }
}

FT_STATUS EepromPort::writeWord(std::uint16_t address, std::uint16_t value) {
    const Answer answer = usb_.vendorOut(device_, {kWriteEeprom, value, address});
    return answer == Answer::Ok ? FT_OK : failed(answer, Operation::EepromWrite);
}

FT_STATUS EepromPort::readLatencyTimer(std::uint8_t& milliseconds) {
    std::array<std::uint8_t, 1> byte{};
    std::size_t received = 0;
    const Answer answer =
        usb_.vendorIn(device_, {kGetLatencyTimer, 0, kInterfaceA}, byte, received);
    if (answer != Answer::Ok) return failed(answer, Operation::General);
    if (received != 1) return FT_IO_ERROR;
    milliseconds = byte[0];
    return FT_OK;
}

FT_STATUS EepromPort::writeLatencyTimer(std::uint8_t milliseconds) {
    const Answer answer = usb_.vendorOut(device_, {kSetLatencyTimer, milliseconds, kInterfaceA});
    return answer == Answer::Ok ? FT_OK : failed(answer, Operation::General);
}

}  // namespace d2xx::webusb
