// A location id as the user reads and types it: on Linux the bus and port
// path of our driver backends ("1-2.3"), on Windows the vendor library's
// location id as a hexadecimal number ("0x1A2B"). The build picks one.
#pragma once

#include <optional>
#include <string>

#include "d2xx.h"

namespace cli {

std::string LocationText(DWORD location);

// The location a user typed: the form LocationText shows, or any location id
// as "0x" and hexadecimal digits. Nothing for anything else, or for 0.
std::optional<DWORD> ParseLocation(const std::string& text);

// What ParseLocation accepts, for the help text.
const char* LocationFormHelp();

// "0x" and eight hexadecimal digits; the form every build accepts.
std::string LocationIdText(DWORD location);
std::optional<DWORD> ParseLocationId(const std::string& text);

}  // namespace cli
