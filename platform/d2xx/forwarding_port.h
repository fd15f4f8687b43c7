// A word port over another that passes every request on: the base of the
// ports that watch or change some of a backend's requests (the progress
// count, the image a read took, injected faults), so that a request such a
// port does not override still reaches the chip, the latency timer's
// included.
#pragma once

#include <memory>
#include <utility>

#include "word_port.h"

namespace d2xx::eeprom {

class ForwardingPort : public WordPort {
public:
    explicit ForwardingPort(WordPort& inner) : inner_(inner) {}
    // Owns `inner` as well; it must not be null.
    explicit ForwardingPort(std::unique_ptr<WordPort> inner)
        : inner_(*inner), owned_(std::move(inner)) {}

    FT_STATUS readWord(std::uint16_t address, std::uint16_t& value) override {
        return inner_.readWord(address, value);
    }
    FT_STATUS writeWord(std::uint16_t address, std::uint16_t value) override {
        return inner_.writeWord(address, value);
    }
    void readWords(std::uint16_t first, std::uint16_t count, const TakeWord& take) override {
        inner_.readWords(first, count, take);
    }
    FT_STATUS readLatencyTimer(std::uint8_t& milliseconds) override {
        return inner_.readLatencyTimer(milliseconds);
    }
    FT_STATUS writeLatencyTimer(std::uint8_t milliseconds) override {
        return inner_.writeLatencyTimer(milliseconds);
    }

protected:
    WordPort& inner() { return inner_; }
    // The words one request at a time through this port's own readWord, as
    // a port reads them by default, rather than as the port beneath would.
    void readWordsOneAtATime(std::uint16_t first, std::uint16_t count, const TakeWord& take) {
        WordPort::readWords(first, count, take);
    }

private:
    WordPort& inner_;
    std::unique_ptr<WordPort> owned_;
};

}  // namespace d2xx::eeprom
