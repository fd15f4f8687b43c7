// The Windows programs' backend on the simulated FTD2XX.DLL, under Wine: the
// chips live in the library, driven through its test controls.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "bench.h"

namespace conformance {
namespace {

// The library's test controls (sim_ftd2xx_dll.cpp), looked up by name.
struct Controls {
    void (*reset)();
    int (*attach)(const unsigned char*);
    int (*attachOther)(WORD, WORD, WORD, const char*, const char*);
    void (*refuseOpen)(int);
    void (*detach)(int);
    void (*image)(int, unsigned char*);
    DWORD (*eepromRequests)(int);
    void (*failWrite)(int, DWORD, int);
    DWORD (*location)(int);
};

template <typename Function>
void bind(HMODULE library, const char* name, Function& function) {
    const FARPROC address = GetProcAddress(library, name);
    if (address == nullptr) throw std::runtime_error(std::string("FTD2XX.DLL lacks ") + name);
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

const Controls& controls() {
    static const Controls bound = [] {
        const HMODULE library = GetModuleHandleW(L"FTD2XX.DLL");
        if (library == nullptr) throw std::runtime_error("FTD2XX.DLL is not loaded");
        Controls c{};
        bind(library, "SimDll_Reset", c.reset);
        bind(library, "SimDll_Attach", c.attach);
        bind(library, "SimDll_AttachOther", c.attachOther);
        bind(library, "SimDll_RefuseOpen", c.refuseOpen);
        bind(library, "SimDll_Detach", c.detach);
        bind(library, "SimDll_Image", c.image);
        bind(library, "SimDll_EepromRequests", c.eepromRequests);
        bind(library, "SimDll_FailWrite", c.failWrite);
        bind(library, "SimDll_Location", c.location);
        return c;
    }();
    return bound;
}

class VendorDllBench final : public Bench {
public:
    VendorDllBench() { controls().reset(); }
    ~VendorDllBench() override { controls().reset(); }

    ChipId plug(const d2xx::eeprom::Image& image) override {
        return controls().attach(image.data());
    }
    ChipId plugOther(const OtherDevice& other) override {
        return controls().attachOther(other.vendorId, other.productId, other.bcdDevice,
                                      other.description.c_str(), other.serialNumber.c_str());
    }
    void refuseOpen(ChipId chip) override { controls().refuseOpen(chip); }
    void unplug(ChipId chip) override { controls().detach(chip); }
    d2xx::eeprom::Image eeprom(ChipId chip) override {
        d2xx::eeprom::Image image{};
        controls().image(chip, image.data());
        return image;
    }
    std::size_t eepromRequests(ChipId chip) override { return controls().eepromRequests(chip); }
    void stallWrite(ChipId chip, std::size_t passBefore) override {
        controls().failWrite(chip, static_cast<DWORD>(passBefore), 0);
    }
    DWORD location(ChipId chip) override { return controls().location(chip); }
    d2xx::Backend& backend() override { return d2xx::defaultBackend(); }
};

}  // namespace

std::unique_ptr<Bench> MakeBench() { return std::make_unique<VendorDllBench>(); }

}  // namespace conformance
