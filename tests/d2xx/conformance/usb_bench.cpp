// The libusb backend over the USB emulator as the conformance suite's
// bench. Each chip is plugged in at a port of its own on bus 1.
#include <cerrno>
#include <vector>

#include "bench.h"
#include "cp1252.h"
#include "location_id.h"
#include "usb_testbed.h"

namespace conformance {
namespace {

class UsbBench final : public Bench {
public:
    ChipId plug(const d2xx::eeprom::Image& image) override {
        return add(testbed_.plug(image, kBus, nextPort()));
    }
    ChipId plugOther(const OtherDevice& other) override {
        usbemu::Identity identity;
        identity.vendorId = other.vendorId;
        identity.productId = other.productId;
        identity.bcdDevice = other.bcdDevice;
        identity.manufacturer = u"FTDI";
        identity.product = d2xx::cp1252::toUtf16(other.description);
        identity.serialNumber = d2xx::cp1252::toUtf16(other.serialNumber);
        d2xx::eeprom::Image blank;
        blank.fill(0xFF);
        return add(testbed_.plug(blank, kBus, nextPort(), identity));
    }
    void refuseOpen(ChipId chip) override { testbed_.refuseOpen(*chips_.at(chip).chip, EACCES); }
    void unplug(ChipId chip) override { testbed_.unplug(*chips_.at(chip).chip); }
    d2xx::eeprom::Image eeprom(ChipId chip) override { return chips_.at(chip).chip->eeprom(); }
    std::size_t eepromRequests(ChipId chip) override {
        const auto& c = *chips_.at(chip).chip;
        return c.requestCount("EEPROM read (0x90)") + c.requestCount("EEPROM write (0x91)");
    }
    void stallWrite(ChipId chip, std::size_t passBefore) override {
        chips_.at(chip).chip->failRequests("EEPROM write (0x91)", passBefore,
                                           usbemu::RequestFault::Stall);
    }
    d2xx::Backend& backend() override { return d2xx::defaultBackend(); }
    DWORD location(ChipId chip) override {
        return d2xx::location::encode({kBus, {chips_.at(chip).port}});
    }

private:
    static constexpr int kBus = 1;
    struct Plugged {
        usbemu::Ft232rChip* chip;
        int port;
    };
    int nextPort() { return static_cast<int>(chips_.size()) + 2; }
    ChipId add(usbemu::Ft232rChip& chip) {
        chips_.push_back({&chip, nextPort()});
        return static_cast<ChipId>(chips_.size() - 1);
    }

    usbemu::UsbTestbed testbed_;
    std::vector<Plugged> chips_;
};

}  // namespace

std::unique_ptr<Bench> MakeBench() { return std::make_unique<UsbBench>(); }

}  // namespace conformance
