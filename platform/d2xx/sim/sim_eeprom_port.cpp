#include "sim_eeprom_port.h"

namespace d2xx::sim::detail {

FT_STATUS ChipPort::statusOf(ChipEeprom::Outcome outcome, FT_STATUS refused) {
    switch (outcome) {
        case ChipEeprom::Outcome::Done:
            return FT_OK;
        case ChipEeprom::Outcome::Stalled:
            return refused;
        case ChipEeprom::Outcome::Unplugged:
            chip_.attached = false;
            return FT_DEVICE_NOT_FOUND;
    }
    return FT_OTHER_ERROR;
}

FT_STATUS ChipPort::readWord(std::uint16_t address, std::uint16_t& value) {
    if (!chip_.attached) return FT_DEVICE_NOT_FOUND;
    const auto answer = chip_.eeprom.read(address);
    const FT_STATUS status = statusOf(answer.outcome, FT_EEPROM_READ_FAILED);
    if (status == FT_OK) value = answer.value;
    return status;
}

FT_STATUS ChipPort::writeWord(std::uint16_t address, std::uint16_t value) {
    if (!chip_.attached) return FT_DEVICE_NOT_FOUND;
    const auto answer = chip_.eeprom.write(address, value);
    if (answer.reached) ++bus().wordsWritten;
    return statusOf(answer.outcome, FT_EEPROM_WRITE_FAILED);
}

FT_STATUS ChipPort::readLatencyTimer(std::uint8_t& milliseconds) {
    if (!chip_.attached) return FT_DEVICE_NOT_FOUND;
    milliseconds = chip_.eeprom.latencyTimer();
    return FT_OK;
}

FT_STATUS ChipPort::writeLatencyTimer(std::uint8_t milliseconds) {
    if (!chip_.attached) return FT_DEVICE_NOT_FOUND;
    chip_.eeprom.setLatencyTimer(milliseconds);
    return FT_OK;
}

}  // namespace d2xx::sim::detail
