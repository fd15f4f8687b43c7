// The shared rules' view of a chip model: a WordPort whose requests a
// ChipEeprom serves, as a backend's port would carry them. A refusal is the
// request's failure, an unplug FT_DEVICE_NOT_FOUND from then on.
#pragma once

#include <optional>

#include "chip_eeprom.h"
#include "ee_program.h"

namespace testsupport {

class ChipWordPort : public d2xx::eeprom::WordPort {
public:
    explicit ChipWordPort(d2xx::sim::ChipEeprom& chip) : chip_(chip) {}

    FT_STATUS readWord(std::uint16_t address, std::uint16_t& value) override {
        if (gone) return FT_DEVICE_NOT_FOUND;
        const auto answer = chip_.read(address, faultFor(address, false));
        const FT_STATUS status = statusOf(answer.outcome, FT_EEPROM_READ_FAILED);
        if (status == FT_OK) value = answer.value;
        return status;
    }
    FT_STATUS writeWord(std::uint16_t address, std::uint16_t value) override {
        if (gone) return FT_DEVICE_NOT_FOUND;
        const auto answer = chip_.write(address, value, faultFor(address, true));
        return statusOf(answer.outcome, FT_EEPROM_WRITE_FAILED);
    }
    FT_STATUS readLatencyTimer(std::uint8_t& milliseconds) override {
        if (gone) return FT_DEVICE_NOT_FOUND;
        milliseconds = chip_.latencyTimer();
        return FT_OK;
    }
    FT_STATUS writeLatencyTimer(std::uint8_t milliseconds) override {
        if (gone) return FT_DEVICE_NOT_FOUND;
        chip_.setLatencyTimer(milliseconds);
        return FT_OK;
    }

    bool gone = false;  // unplugged: every request fails from then on

protected:
    // The fault this request meets: the chip's armed ones, unless a port
    // made for one test picks its own.
    virtual std::optional<d2xx::sim::Fault> pickFault(std::uint16_t /*address*/, bool /*write*/) {
        return std::nullopt;
    }

private:
    std::optional<d2xx::sim::Fault> faultFor(std::uint16_t address, bool write) {
        const auto armed = chip_.takeFault(write ? d2xx::sim::Request::EepromWrite
                                                 : d2xx::sim::Request::EepromRead);
        const auto picked = pickFault(address, write);
        return picked ? picked : armed;
    }
    FT_STATUS statusOf(d2xx::sim::ChipEeprom::Outcome outcome, FT_STATUS refused) {
        switch (outcome) {
            case d2xx::sim::ChipEeprom::Outcome::Done:
                return FT_OK;
            case d2xx::sim::ChipEeprom::Outcome::Stalled:
                return refused;
            case d2xx::sim::ChipEeprom::Outcome::Unplugged:
                gone = true;
                return FT_DEVICE_NOT_FOUND;
        }
        return FT_OTHER_ERROR;
    }

    d2xx::sim::ChipEeprom& chip_;
};

}  // namespace testsupport
