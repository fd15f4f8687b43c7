// Byte map of the FT232R's 128-byte internal EEPROM (private to the codec).
//
// Sources: libftdi's TYPE_R build/decode and its EEPROM-structure notes,
// FTDI's published default FT232R image. Multi-byte values are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace d2xx::eeprom::layout {

// 0x00: chip flags.
constexpr std::size_t kChipFlags = 0x00;
constexpr std::uint8_t kIsFt245R = 0x01;  // set on the FT245R, clear on the FT232R
constexpr std::uint8_t kExternalOscillator = 0x02;
constexpr std::uint8_t kHighDriveIOs = 0x04;
constexpr std::uint8_t kDriverD2xx = 0x08;  // set: D2XX, clear: VCP (inverted vs. other chips)

// 0x01: bulk endpoint size, fixed at 64 on this chip.
constexpr std::size_t kEndpointSize = 0x01;
constexpr std::uint8_t kFixedEndpointSize = 0x40;

constexpr std::size_t kVendorId = 0x02;   // word
constexpr std::size_t kProductId = 0x04;  // word
constexpr std::size_t kBcdDevice = 0x06;  // word, not part of the record

// 0x08: configuration descriptor bmAttributes.
constexpr std::size_t kAttributes = 0x08;
constexpr std::uint8_t kAttributesReserved = 0x80;  // always set (USB 1.0 bus-powered bit)
constexpr std::uint8_t kSelfPowered = 0x40;
constexpr std::uint8_t kRemoteWakeup = 0x20;

// 0x09: bMaxPower, in units of 2 mA.
constexpr std::size_t kMaxPower = 0x09;
constexpr unsigned kMilliampsPerUnit = 2;
constexpr unsigned kMaxPowerLimit = 500;  // USB 2.0 limit for a bus-powered device

// 0x0A: chip options.
constexpr std::size_t kChipOptions = 0x0A;
constexpr std::uint8_t kIsoIn = 0x01;
constexpr std::uint8_t kIsoOut = 0x02;
constexpr std::uint8_t kPullDownInSuspend = 0x04;
constexpr std::uint8_t kSerialNumberEnable = 0x08;
constexpr std::uint8_t kUsbVersionEnable = 0x10;

// 0x0B: RS-232 signal inversion, one bit per signal.
constexpr std::size_t kInvert = 0x0B;
constexpr std::uint8_t kInvertTxd = 0x01;
constexpr std::uint8_t kInvertRxd = 0x02;
constexpr std::uint8_t kInvertRts = 0x04;
constexpr std::uint8_t kInvertCts = 0x08;
constexpr std::uint8_t kInvertDtr = 0x10;
constexpr std::uint8_t kInvertDsr = 0x20;
constexpr std::uint8_t kInvertDcd = 0x40;
constexpr std::uint8_t kInvertRi = 0x80;

// 0x0C: bcdUSB used when kUsbVersionEnable is set.
constexpr std::size_t kUsbVersion = 0x0C;  // word

// 0x0E..0x13: string descriptor references, (offset | 0x80, length in bytes).
constexpr std::size_t kManufacturerRef = 0x0E;
constexpr std::size_t kDescriptionRef = 0x10;
constexpr std::size_t kSerialNumberRef = 0x12;
constexpr std::uint8_t kOffsetFlag = 0x80;
constexpr std::uint8_t kOffsetMask = 0x7F;

// 0x14..0x16: CBUS0..CBUS4 function nibbles (low nibble first).
constexpr std::size_t kCbus01 = 0x14;
constexpr std::size_t kCbus23 = 0x15;
constexpr std::size_t kCbus4 = 0x16;
constexpr unsigned kLowNibble = 0;
constexpr unsigned kHighNibble = 4;
constexpr std::uint8_t kCbusMaxFunction = 0x0C;   // bit-bang read, the last FT232R option
constexpr std::uint8_t kCbus4MaxFunction = 0x09;  // CBUS4 has no I/O or bit-bang modes

// 0x18..0x7D: string descriptors; word 63 (0x7E) holds the checksum.
constexpr std::size_t kStringAreaBegin = 0x18;
constexpr std::size_t kChecksumOffset = 0x7E;
constexpr std::size_t kStringAreaEnd = kChecksumOffset;
constexpr std::uint8_t kStringDescriptorType = 0x03;

constexpr std::uint16_t kChecksumSeed = 0xAAAA;

}  // namespace d2xx::eeprom::layout
