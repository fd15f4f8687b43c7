// What one fuzz input scripts: the devices on a fake USB bus, what each
// serves, and the faults injected at numbered library calls. The byte
// format is small and positional so that seeds can be written by a program
// and a mutated input is still mostly meaningful.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "chip_eeprom.h"
#include "ee_image.h"

namespace fakeusb {

// What goes wrong at one library call.
enum class FaultKind : std::uint8_t {
    Stall,               // LIBUSB_ERROR_PIPE
    Timeout,             // LIBUSB_ERROR_TIMEOUT
    Io,                  // LIBUSB_ERROR_IO
    Unplug,              // the device leaves the bus: LIBUSB_ERROR_NO_DEVICE from now on
    Overflow,            // LIBUSB_ERROR_OVERFLOW
    Short,               // an IN transfer returns fewer bytes than asked (count in `arg`)
    LandedButLost,       // an OUT transfer takes effect, then reports LIBUSB_ERROR_TIMEOUT
    NoMemory,            // LIBUSB_ERROR_NO_MEM
    Access,              // LIBUSB_ERROR_ACCESS
    Busy,                // LIBUSB_ERROR_BUSY
    Garbled,             // reported as done, but an OUT request has no effect (a write
                         // that does not stick) and an IN transfer other than an EEPROM
                         // read has the bits of `arg` flipped in its first byte
    UnplugAfterLanding,  // the transfer takes effect, then the device leaves the
                         // bus: LIBUSB_ERROR_NO_DEVICE from now on
    GarbledWord,         // an EEPROM read reported as done with the bits of `arg`
                         // (or bit 0, if none) flipped in its word's low byte; any
                         // other transfer is served as usual
    Count,
};

struct Fault {
    std::uint16_t call = 0;  // index of the fallible call it hits, from 0
    FaultKind kind = FaultKind::Stall;
    bool persistent = false;  // hits every fallible call from `call` on
    std::uint8_t arg = 0;
};

struct Device {
    std::uint16_t vendorId = 0x0403;
    std::uint16_t productId = 0xD4C0;
    std::uint16_t bcdDevice = 0x0600;  // FT232R
    std::uint8_t busNumber = 1;
    std::uint8_t address = 2;
    std::uint8_t iProduct = 2;
    std::uint8_t iSerialNumber = 3;
    // A genuine FT232R latches an even word and commits it with its odd
    // partner (by one of two models of its latch, and with the latch's
    // power-up value for the latch register: chip_eeprom.h); some chips
    // commit each word as it comes.
    bool pairedCommit = true;
    bool latchRegister = false;
    std::uint8_t powerUpLatch = 0;  // 0: 0xFFFF, 1: 0x0000, 2: 0x0403, 3: 0x6001
    // Applied to `eeprom` as it is read from the input, so that a mutated
    // image still passes the checksum: seal it, or make it an upgrade cut
    // short (0x6001 under the checksum of the image with 0xD4C0).
    bool sealChecksum = false;
    bool interruptedUpgrade = false;
    // Raw string descriptors by index, 0 being the language list. An index
    // not served stalls.
    std::map<std::uint8_t, std::vector<std::uint8_t>> strings;
    d2xx::eeprom::Image eeprom{};
};

struct Scenario {
    unsigned rounds = 1;  // Upgrade presses, 1 or 2
    std::vector<Device> devices;
    std::vector<Fault> faults;
};

constexpr std::size_t kMaxDevices = 3;
constexpr std::size_t kMaxFaults = 6;

// The chip model a device's settings describe.
d2xx::sim::ChipModel latchModel(const Device& device);
std::uint16_t powerUpLatch(const Device& device);

// Any byte string is a scenario: missing bytes read as zero, counts are
// taken modulo their limits.
Scenario parseScenario(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> serializeScenario(const Scenario& scenario);

// A string descriptor (bLength, type 3, UTF-16LE) of 8-bit ASCII text, and
// the language list with US English.
std::vector<std::uint8_t> stringDescriptor(const char* ascii);
std::vector<std::uint8_t> languageList();

}  // namespace fakeusb
