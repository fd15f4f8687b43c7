// An open device's EEPROM through the vendor library's word requests,
// FT_ReadEE and FT_WriteEE, and its latency timer: the requests for the
// shared read and program rules (ee_program.h).
#pragma once

#include "d2xx.h"
#include "word_port.h"

namespace d2xx::ftd2xx {

class LibraryWordPort final : public eeprom::WordPort {
public:
    explicit LibraryWordPort(FT_HANDLE device) : device_(device) {}

    FT_STATUS readWord(std::uint16_t address, std::uint16_t& value) override;
    FT_STATUS writeWord(std::uint16_t address, std::uint16_t value) override;
    FT_STATUS readLatencyTimer(std::uint8_t& milliseconds) override;
    FT_STATUS writeLatencyTimer(std::uint8_t milliseconds) override;

private:
    FT_HANDLE device_;
};

}  // namespace d2xx::ftd2xx
