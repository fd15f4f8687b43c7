#include "webusb_eeprom.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ft232r.h"
#include "webusb_status.h"

// Reading ahead: a read of word 0 starts a read of the whole image (the
// shared rules read the 64 words in order), so words 0..63 are asked for
// at once and handed out one by one as the rules ask; in a change (a port
// for FT_EE_Program), or right after a write, a read of an even word asks
// for its pair, as the rules check a pair's two words one after the other
// before writing it, and confirm them after. Elsewhere (FT_ReadEE, word by
// word) a read asks for its one word. Each browser request is a round
// trip through the browser's USB service; sent together they overlap.
// Reads change nothing on the chip, and a write drops whatever was read
// ahead, so each word handed out was read after the last write, as when
// read one by one. A word whose request failed is handed out as that
// failure; the rules' next attempt sends a request of its own.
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
        ahead_.fill(std::nullopt);  // read with the device that was closed
        const Answer reopened = usb_.open(device_);
        if (reopened == Answer::Ok) return FT_IO_ERROR;
        if (!usb_.connected(device_)) return FT_DEVICE_NOT_FOUND;
        return statusFromAnswer(reopened, Operation::Open);
    }
    return statusFromAnswer(answer, operation);
}

void EepromPort::readAhead(std::uint16_t from, std::uint16_t to) {
    std::vector<std::uint16_t> indices;
    for (std::uint16_t address = from; address < to; ++address) {
        indices.push_back(address);
    }
    std::vector<Answer> answers(indices.size());
    std::vector<std::uint16_t> values(indices.size());
    std::vector<std::size_t> received(indices.size());
    usb_.vendorInWords(device_, kReadEeprom, indices, answers, values, received);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        ahead_[indices[i]] = Ahead{answers[i], values[i], received[i]};
    }
}

FT_STATUS EepromPort::readWord(std::uint16_t address, std::uint16_t& value) {
    if (address < eeprom::kWordCount && !ahead_[address]) {
        if (address == 0) {
            readAhead(0, eeprom::kWordCount);
        } else if (address % 2 == 0 && (afterWrite_ || changing_)) {
            readAhead(address, address + 2);
        }
    }
    afterWrite_ = false;
    Answer answer = Answer::Other;
    std::size_t received = 0;
    std::uint16_t word = 0;
    if (address < ahead_.size() && ahead_[address]) {
        answer = ahead_[address]->answer;
        word = ahead_[address]->value;
        received = ahead_[address]->received;
        ahead_[address].reset();
    } else {
        std::array<std::uint8_t, 2> bytes{};
        answer = usb_.vendorIn(device_, {kReadEeprom, 0, address}, bytes, received);
        word = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    }
    if (answer != Answer::Ok) return failed(answer, Operation::EepromRead);
    if (received != 2) return FT_EEPROM_READ_FAILED;
    value = word;
    return FT_OK;
}

FT_STATUS EepromPort::writeWord(std::uint16_t address, std::uint16_t value) {
    ahead_.fill(std::nullopt);
    afterWrite_ = true;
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
