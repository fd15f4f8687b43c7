// One chip's EEPROM as a backend reaches it, a request at a time: what
// each backend supplies and the EEPROM rules (ee_program.h) drive.
#pragma once

#include <cstdint>
#include <functional>

#include "d2xx.h"

namespace d2xx::eeprom {

// One word's answer to a read request.
struct WordRead {
    std::uint16_t address = 0;
    FT_STATUS status = FT_OK;
    std::uint16_t value = 0;  // when FT_OK
};

// One chip's EEPROM as a backend reaches it. Each call is one request to
// the chip and answers with the driver status it met: a stalled, timed-out
// or garbled request as FT_EEPROM_READ_FAILED, FT_EEPROM_WRITE_FAILED or
// FT_IO_ERROR; an unplugged chip as FT_DEVICE_NOT_FOUND.
class WordPort {
public:
    // Takes each answer of readWords in turn; false: no more are wanted.
    using TakeWord = std::function<bool(const WordRead&)>;

    virtual ~WordPort() = default;
    virtual FT_STATUS readWord(std::uint16_t address, std::uint16_t& value) = 0;
    virtual FT_STATUS writeWord(std::uint16_t address, std::uint16_t value) = 0;
    // The words from `first` on, `count` of them, in order: one read request
    // each, every answer handed to `take` as it comes, until `take` wants no
    // more. The rules read this way whatever they read in one go (the whole
    // image, a pair), so a backend that can send requests together (the
    // browser) overrides it; it may then send requests whose answers `take`
    // never sees. `take` may send requests of its own (a retry) but writes
    // nothing. This default sends one request at a time.
    virtual void readWords(std::uint16_t first, std::uint16_t count, const TakeWord& take) {
        for (std::uint16_t address = first; address < first + count; ++address) {
            WordRead read{address};
            read.status = readWord(address, read.value);
            if (!take(read)) return;
        }
    }
    // The chip's latency timer (the serial engine's, in milliseconds): the
    // writes go out with it at 0x77, and it is put back after them (see
    // ee_program.cpp). One request each. A port that cannot reach it
    // answers FT_NOT_SUPPORTED, and then nothing is written.
    virtual FT_STATUS readLatencyTimer(std::uint8_t& /*milliseconds*/) { return FT_NOT_SUPPORTED; }
    virtual FT_STATUS writeLatencyTimer(std::uint8_t /*milliseconds*/) { return FT_NOT_SUPPORTED; }
};

}  // namespace d2xx::eeprom
