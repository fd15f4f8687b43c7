// The controllers attached, by the one rule for what a controller is
// (ControllerRule.h), each read (never written) for its state where the
// command needs it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AttachedDevices.h"
#include "ControllerUpgrade.h"
#include "terminal.h"

namespace cli {

struct Found {
    device::AttachedDevice device;
    workflow::ControllerReading reading;
    bool read = false;  // whether `reading` holds a look at its EEPROM

    // The EEPROM's strings where it was read, else what the device reported.
    std::string serialNumber() const;
    std::string description() const;
};

struct Inventory {
    std::optional<device::Failure> failure;  // of the driver's listing
    std::vector<Found> controllers;
    std::vector<Found> others;  // other FTDI devices: not controllers, never written
};

// What an inventory reads. A device that may be a controller cut short is
// read in either case, since only its EEPROM tells; another FTDI device
// never is.
enum class Reading {
    EveryController,  // each controller's state (list)
    OnlyToTell,       // what is needed to tell the controllers (choosing one)
};

// List every device, with its strings, and read as `what` says, showing
// progress.
Inventory TakeInventory(ProgressBar& progress, Reading what = Reading::EveryController);

// Read a controller an inventory left unread.
void ReadFound(Found& found, ProgressBar& progress);

}  // namespace cli
