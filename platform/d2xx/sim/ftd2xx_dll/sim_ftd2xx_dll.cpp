// The simulated bus packaged as FTD2XX.DLL, so that the real Windows program
// runs on it under Wine. One old-style controller is attached when the
// library is loaded.
//
// For tests that look at the chip from outside the program, the chip can
// live in a file: if THERMAPORT_SIM_CHIP_FILE names one, the chip starts
// from its 128 bytes (or, when there is no such file yet, from the factory
// image, which is written there), and the file is rewritten after every
// program call, so it always shows what the chip holds.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "controller_image.h"
#include "d2xx.h"
#include "sim_bus.h"

namespace {

namespace sim = d2xx::sim;
using d2xx::eeprom::Image;

std::optional<std::string> chipFile;
sim::ChipId chip = 0;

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

void attachController() {
    if (const char* path = std::getenv("THERMAPORT_SIM_CHIP_FILE");
        path != nullptr && *path != '\0') {
        chipFile = path;
    }
    std::optional<Image> image = chipFile ? readImage(*chipFile) : std::nullopt;
    if (!image) {
        image = sim::makeControllerImage();
        if (chipFile) writeImage(*chipFile, *image);
    }
    chip = sim::attach(*image);
}

}  // namespace

extern "C" {

// Exported as FT_EE_Program: the simulated bus's, then the chip saved.
FT_STATUS FT_API SimDll_EE_Program(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData) {
    const FT_STATUS status = FT_EE_Program(ftHandle, pData);
    // Whatever the outcome: a half-written chip is what the file must show.
    if (chipFile) writeImage(*chipFile, sim::image(chip));
    return status;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) attachController();
    return TRUE;
}

}  // extern "C"
