#include "sim_eeprom_port.h"

namespace d2xx::sim::detail {

std::optional<Fault> ChipPort::fault(Request kind) {
    std::optional<Fault> met;
    for (auto& armed : chip_.faults) {
        if (armed.kind != Request::Any && armed.kind != kind) continue;
        ++armed.seen;
        if (met || armed.seen <= armed.passBefore || armed.spent) continue;
        if (!armed.persistent) armed.spent = true;
        met = armed.fault;
    }
    if (met == Fault::Unplug) chip_.attached = false;
    return met;
}

FT_STATUS ChipPort::readWord(std::uint16_t address, std::uint16_t& value) {
    if (!chip_.attached) return FT_DEVICE_NOT_FOUND;
    ++chip_.reads;
    const auto met = fault(Request::EepromRead);
    if (met == Fault::Unplug) return FT_DEVICE_NOT_FOUND;
    if (met == Fault::Refused) return FT_EEPROM_READ_FAILED;
    value = eeprom::word(chip_.image, address % eeprom::kWordCount);
    return FT_OK;
}

FT_STATUS ChipPort::writeWord(std::uint16_t address, std::uint16_t value) {
    if (!chip_.attached) return FT_DEVICE_NOT_FOUND;
    ++chip_.writes;
    const auto met = fault(Request::EepromWrite);
    if (met == Fault::Unplug) return FT_DEVICE_NOT_FOUND;
    if (met == Fault::Refused) return FT_EEPROM_WRITE_FAILED;
    if (chip_.writesBeforeVanishing && *chip_.writesBeforeVanishing == 0) {
        chip_.attached = false;
        return FT_DEVICE_NOT_FOUND;
    }
    ++bus().wordsWritten;
    // A genuine FT232R latches an even word and commits it with its odd
    // partner; a lone even word never reaches the cells. A lost write
    // reaches neither.
    if (!chip_.writesDoNotStick && met != Fault::Lost && address < eeprom::kWordCount) {
        if (address % 2 == 0) {
            chip_.latched = std::make_pair(address, value);
        } else {
            if (chip_.latched && chip_.latched->first == address - 1) {
                store(chip_.latched->first, chip_.latched->second);
            }
            store(address, value);
            chip_.latched.reset();
        }
    }
    if (chip_.writesBeforeVanishing && --*chip_.writesBeforeVanishing == 0) {
        chip_.attached = false;
        return FT_DEVICE_NOT_FOUND;
    }
    return FT_OK;
}

void ChipPort::store(std::uint16_t address, std::uint16_t value) {
    chip_.image[2 * address] = static_cast<std::uint8_t>(value & 0xFF);
    chip_.image[2 * address + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace d2xx::sim::detail
