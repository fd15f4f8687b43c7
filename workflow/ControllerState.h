// What a controller's EEPROM image says about it, read as the chip holds it:
// the states a technician needs told apart before anything is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "AttachedDevices.h"
#include "Failure.h"
#include "d2xx.h"
#include "ee_bytes.h"

namespace workflow {

enum class ControllerState {
    Old,          // the old product id under a good checksum: the upgrade's work
    Upgraded,     // the generic product id: nothing to do
    Interrupted,  // an upgrade cut short between its writes: the next upgrade finishes it
    BadChecksum,  // a corrupt image: never written
    Unreadable,   // the image could not be read, is blank, or its strings are broken
    Other,        // a good image of another device (vendor or product id not ours)
};

// "old", "upgraded", "interrupted", "bad checksum", "unreadable", "other".
const char* StateName(ControllerState state);

struct ControllerFacts {
    ControllerState state = ControllerState::Unreadable;
    std::string reason;  // why, for bad checksum, unreadable and other
    // As the EEPROM holds them (for an interrupted upgrade: the image its
    // checksum vouches for, so the product id is the old one). Empty when
    // the image was not read.
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;
    std::string manufacturer;  // UTF-8, from a good image only
    std::string description;
    std::string serialNumber;
};

// The state of an image read whole.
ControllerFacts Classify(const d2xx::eeprom::Image& image);

// The state of a controller known only by the record a good FT_EE_Read
// filled (its ids and strings), for a read that gave no image.
ControllerFacts FactsOfRecord(const FT_PROGRAM_DATA& record);

// The state of a controller whose image could not be read: `why` says
// which call failed and how.
ControllerFacts Unreadable(const std::string& why);

// The state of a device that is not one of ours (ControllerRule.h): why,
// from what it reports unopened.
ControllerFacts NotAController(const device::AttachedDevice& device);

}  // namespace workflow
