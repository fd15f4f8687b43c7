// A simulated chip's EEPROM requests, one word each, served by its
// ChipEeprom with the faults the tests arm (private to the simulator).
#pragma once

#include "sim_state.h"
#include "word_port.h"

namespace d2xx::sim::detail {

class ChipPort final : public eeprom::WordPort {
public:
    explicit ChipPort(Chip& chip) : chip_(chip) {}

    // A refused read is FT_EEPROM_READ_FAILED, a refused write
    // FT_EEPROM_WRITE_FAILED, a chip no longer attached FT_DEVICE_NOT_FOUND.
    FT_STATUS readWord(std::uint16_t address, std::uint16_t& value) override;
    FT_STATUS writeWord(std::uint16_t address, std::uint16_t value) override;
    FT_STATUS readLatencyTimer(std::uint8_t& milliseconds) override;
    FT_STATUS writeLatencyTimer(std::uint8_t milliseconds) override;

private:
    // The status an answer stands for; an unplug detaches the chip.
    FT_STATUS statusOf(ChipEeprom::Outcome outcome, FT_STATUS refused);

    Chip& chip_;
};

// The port of a chip no longer on the bus it was opened on.
class GonePort final : public eeprom::WordPort {
public:
    FT_STATUS readWord(std::uint16_t, std::uint16_t&) override { return FT_DEVICE_NOT_FOUND; }
    FT_STATUS writeWord(std::uint16_t, std::uint16_t) override { return FT_DEVICE_NOT_FOUND; }
    FT_STATUS readLatencyTimer(std::uint8_t&) override { return FT_DEVICE_NOT_FOUND; }
    FT_STATUS writeLatencyTimer(std::uint8_t) override { return FT_DEVICE_NOT_FOUND; }
};

}  // namespace d2xx::sim::detail
