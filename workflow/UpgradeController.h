// The controller upgrade: rewrite the old product id 0xD4C0 to 0x6001.
#pragma once

#include <cstdint>
#include <string>

namespace workflow {

extern const std::string ControllerSerialNumber;
constexpr std::uint16_t OldProductId = 0xD4C0;
constexpr std::uint16_t GenericProductId = 0x6001;

void UpgradeController();

}  // namespace workflow
