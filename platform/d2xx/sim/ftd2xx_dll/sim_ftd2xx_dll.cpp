// The simulated bus packaged as FTD2XX.DLL, so that the real Windows
// programs run on it under Wine. It exports what the vendor's library
// exports and our programs bind: listing with details, opening by location,
// closing, and the EEPROM's word requests.
//
// One old-style controller is attached when the library is loaded, unless
// the environment says otherwise:
//   THERMAPORT_SIM_CHIP_FILE   chip files, separated by ';', one chip each,
//       attached in that order. A chip starts from its file's 128 bytes (or,
//       when there is no such file yet, from the factory image, which is
//       written there), and the file is rewritten after every EEPROM write,
//       so it always shows what the chip holds, also when the chip was
//       unplugged in the middle of a change.
//   THERMAPORT_SIM_FAULTS      faults armed on the first chip, separated by
//       ',', each <read|write|any>:<requests let through>:<refused|
//       done-refused|lost|unplug|unplug-after|garbled>[:persistent] (see
//       d2xx::sim::failRequests and chip_eeprom.h).
//   THERMAPORT_SIM_LATCH       how every chip's odd words commit their pairs
//       (chip_eeprom.h): "pair" (the default) or "register", optionally
//       followed by ":" and the latch's power-up value in hex
//       ("register:ffff").
// A setting that cannot be read stops the library from loading, so that no
// test runs without the fault or the chip it asked for.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "controller_image.h"
#include "d2xx.h"
#include "driver_core.h"
#include "sim_bus.h"

namespace {

namespace sim = d2xx::sim;
using d2xx::eeprom::Image;

struct AttachedChip {
    sim::ChipId chip = 0;
    std::string file;  // empty: kept in memory only
};
std::vector<AttachedChip> attached;

std::optional<Image> readImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() != std::tuple_size_v<Image>) return std::nullopt;
    Image image{};
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(bytes[i]);
    return image;
}

void writeImage(const std::string& path, const Image& image) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void attachChips() {
    std::vector<std::string> files = split(environment("THERMAPORT_SIM_CHIP_FILE"), ';');
    if (files.empty()) files.emplace_back();
    for (const std::string& file : files) {
        std::optional<Image> image = file.empty() ? std::nullopt : readImage(file);
        if (!image) {
            image = sim::makeControllerImage();
            if (!file.empty()) writeImage(file, *image);
        }
        attached.push_back({sim::attach(*image), file});
    }
}

// One fault of THERMAPORT_SIM_FAULTS, armed on `chip`; false if unreadable.
bool armFault(sim::ChipId chip, const std::string& text) {
    const std::vector<std::string> parts = split(text, ':');
    if (parts.size() != 3 && parts.size() != 4) return false;
    sim::Request kind{};
    if (parts[0] == "read") {
        kind = sim::Request::EepromRead;
    } else if (parts[0] == "write") {
        kind = sim::Request::EepromWrite;
    } else if (parts[0] == "any") {
        kind = sim::Request::Any;
    } else {
        return false;
    }
    if (parts[1].find_first_not_of("0123456789") != std::string::npos) return false;
    const std::size_t passBefore = std::stoul(parts[1]);
    const std::pair<const char*, sim::Fault> names[] = {
        {"refused", sim::Fault::Stalled},
        {"done-refused", sim::Fault::DoneButStalled},
        {"lost", sim::Fault::Lost},
        {"unplug", sim::Fault::Unplug},
        {"unplug-after", sim::Fault::UnplugAfter},
        {"garbled", sim::Fault::Garbled}};
    const auto named = std::find_if(std::begin(names), std::end(names),
                                    [&](const auto& entry) { return parts[2] == entry.first; });
    if (named == std::end(names)) return false;
    const sim::Fault fault = named->second;
    if (parts.size() == 4 && parts[3] != "persistent") return false;
    sim::failRequests(chip, kind, passBefore, fault, parts.size() == 4);
    return true;
}

bool armFaults() {
    for (const std::string& fault : split(environment("THERMAPORT_SIM_FAULTS"), ',')) {
        if (!armFault(attached.front().chip, fault)) return false;
    }
    return true;
}

// THERMAPORT_SIM_LATCH on every chip; false if unreadable.
bool setChipModels() {
    const std::vector<std::string> parts = split(environment("THERMAPORT_SIM_LATCH"), ':');
    if (parts.empty() || (parts.size() == 1 && parts[0] == "pair")) return true;
    if (parts[0] != "register" || parts.size() > 2) return false;
    std::uint16_t powerUp = sim::ChipEeprom::kErasedWord;
    if (parts.size() == 2) {
        if (parts[1].empty() || parts[1].size() > 4 ||
            parts[1].find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return false;
        }
        powerUp = static_cast<std::uint16_t>(std::stoul(parts[1], nullptr, 16));
    }
    for (const AttachedChip& each : attached) {
        sim::setChipModel(each.chip, sim::ChipModel::LatchRegister, powerUp);
    }
    return true;
}

void saveChips() {
    for (const AttachedChip& each : attached) {
        if (!each.file.empty()) writeImage(each.file, sim::image(each.chip));
    }
}

}  // namespace

extern "C" {

// Exported as FT_WriteEE: the simulated bus's, then the chips saved.
FT_STATUS FT_API SimDll_WriteEE(FT_HANDLE ftHandle, DWORD dwWordOffset, WORD wValue) {
    const FT_STATUS status = d2xx::core::writeWord(ftHandle, dwWordOffset, wValue);
    // Whatever the outcome: a half-written chip is what the file must show.
    saveChips();
    return status;
}

// Test controls, for a test program that drives the chips behind the
// library (the conformance suite's bench under Wine): the simulated bus's
// own controls, by chip number.
void SimDll_Reset() {
    sim::reset();
    attached.clear();
}

int SimDll_Attach(const unsigned char* image) {
    Image bytes{};
    std::copy(image, image + bytes.size(), bytes.begin());
    return sim::attach(bytes);
}

int SimDll_AttachOther(WORD vendorId, WORD productId, WORD bcdDevice, const char* description,
                       const char* serialNumber) {
    Image blank;
    blank.fill(0xFF);
    return sim::attach(blank, {description, serialNumber, vendorId, productId, bcdDevice});
}

void SimDll_RefuseOpen(int chip) {
    sim::refuseOpen(chip, d2xx::Refusal{d2xx::Refusal::Cause::Busy, "open elsewhere"});
}

void SimDll_Detach(int chip) { sim::detach(chip); }

void SimDll_Image(int chip, unsigned char* out) {
    const Image image = sim::image(chip);
    std::copy(image.begin(), image.end(), out);
}

DWORD SimDll_EepromRequests(int chip) {
    return static_cast<DWORD>(sim::requestCount(chip, sim::Request::Any));
}

void SimDll_FailWrite(int chip, DWORD passBefore, int unplug) {
    sim::failRequests(chip, sim::Request::EepromWrite, passBefore,
                      unplug != 0 ? sim::Fault::Unplug : sim::Fault::Stalled);
}

DWORD SimDll_Location(int chip) { return sim::location(chip); }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    attachChips();
    return armFaults() && setChipModels() ? TRUE : FALSE;
}

}  // extern "C"
