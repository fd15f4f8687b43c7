// The simulated FTDI bus: FT232R chips held in memory, a backend of the
// driver core (driver_core.h) like real USB. Tests and the demo program
// attach chips, inspect their images and inject driver failures.
//
// Not thread-safe, by design: the program calls the driver from its one UI
// thread, and each test drives the bus from its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "chip_eeprom.h"
#include "chip_enumeration.h"
#include "d2xx.h"
#include "device_facts.h"
#include "ee_bytes.h"
#include "entry_faults.h"
#include "ft232r.h"

namespace d2xx {
class Backend;
}  // namespace d2xx

namespace d2xx::sim {

using ChipId = int;

// The driver entry points, for failure injection and call counting.
using Call = EntryPoint;

// The bus as a backend object: for a program that carries it beside
// another backend (driver_core.h's useBackend).
Backend& backend();

// Detach every chip, forget every handle and pending failure, zero counters.
void reset();

// Attach a chip; it enumerates after the chips already attached, at a place
// of its own: the n-th chip attached (from 0) at bus 1 + n / 31, port
// 1 + n % 31 (location_id.h), unless moved with plugInAt(). Its ids,
// description and serial number are read from the image as a real chip
// enumerates; a blank or corrupt image enumerates as 0403:6001 with empty
// strings, and a chip with its serial number disabled reports none. The strings are taken when the
// chip is attached: like a real device, it shows programmed strings only after it is plugged in
// again.
ChipId attach(const eeprom::Image& image);

// A chip attached with an Enumeration of its own (chip_enumeration.h) reports
// that, for chips whose strings the image cannot express (a description of
// 64 bytes or more, say), and for devices of other kinds (an FT2232H is
// 0403:6010 with bcdDevice 0x0700).

// Attach a chip that enumerates with `enumeration` whatever its image holds.
ChipId attach(const eeprom::Image& image, const Enumeration& enumeration);

// Make the system refuse to open the chip (nothing: allow it again), as
// when the user lacks permission or another program holds it.
void refuseOpen(ChipId chip, std::optional<Refusal> refusal);

// Unplug a chip. Handles open on it fail from then on (FT_DEVICE_NOT_FOUND
// for EEPROM calls, FT_INVALID_HANDLE after close).
void detach(ChipId chip);

// Plug a detached chip in again, as the last in the driver's order, at
// `location` (0: where it was). It enumerates afresh from its image, as
// attach() does, unless it was attached with a fixed enumeration.
void plugInAt(ChipId chip, DWORD location = 0);

// Where the chip is plugged in, as FT_ListDevices reports it.
DWORD location(ChipId chip);

// The chip's current EEPROM image.
eeprom::Image image(ChipId chip);

// Make the next call of `call` fail with `status` (any value, including ones
// above the named range) without doing its work. Failures queue per call.
// The core's (entry_faults.h), on whatever backend serves the calls.
void failNext(Call call, FT_STATUS status);

// The chip's EEPROM requests, one per word, are what request-level faults
// apply to (Request, Fault: chip_eeprom.h); its latency timer is read and
// set without meeting any.

// Fail the chip's requests of `kind`: let `passBefore` of them through,
// then fail the next one, or, when `persistent`, that one and every later
// one. Faults armed together count independently: each counts every
// request of its kind, and where two would fail the same request the one
// armed first does.
void failRequests(ChipId chip, Request kind, std::size_t passBefore, Fault fault,
                  bool persistent = false);

// Disarm the chip's request-level faults.
void clearFaults(ChipId chip);

// EEPROM requests of `kind` the chip has received since it was attached.
std::size_t requestCount(ChipId chip, Request kind);

// Make the chip ignore EEPROM writes from now on (the read-back then shows
// the difference and FT_EE_Program fails with FT_EEPROM_WRITE_FAILED).
void setWritesDoNotStick(ChipId chip, bool doNotStick);

// Let the chip vanish (as if unplugged) after `words` more EEPROM write
// requests: a half-written image stays behind, and the program call fails
// with FT_DEVICE_NOT_FOUND.
void vanishAfterWrites(ChipId chip, std::size_t words);

// How the chip carries out its writes and answers its reads
// (chip_eeprom.h), and the latch register's value at power-up; a chip
// starts with the pair latch. What a torn write leaves.
void setChipModel(ChipId chip, ChipModel model,
                  std::uint16_t powerUpLatch = ChipEeprom::kErasedWord);
void setTearPattern(ChipId chip, TearPattern pattern);

// How often each entry point was called since reset(), and how many EEPROM
// write requests all chips have acknowledged.
std::size_t callCount(Call call);
std::size_t wordsWritten();

// Chips currently open (handles not closed).
std::size_t openHandleCount();

}  // namespace d2xx::sim
