// The WebUSB backend on a scripted browser as the conformance suite's bench.
#include "bench.h"
#include "cp1252.h"
#include "driver_core.h"
#include "ee_image.h"
#include "scripted_browser.h"
#include "webusb_driver.h"

namespace conformance {
namespace {

using d2xx::webusb::Answer;

std::u16string utf16(const std::string& text) { return d2xx::cp1252::toUtf16(text); }

class WebUsbBench final : public Bench {
public:
    WebUsbBench() { d2xx::core::useBackend(&backend_); }
    ~WebUsbBench() override { d2xx::core::useBackend(nullptr); }

    ChipId plug(const d2xx::eeprom::Image& image) override {
        // As a chip enumerates: from its EEPROM, or with the FT232R's own
        // defaults when the EEPROM is blank or corrupt.
        d2xx::eeprom::Decoded decoded;
        if (d2xx::eeprom::decode(image, decoded) != FT_OK) {
            return add(browser_.plug(image, u"FT232R USB UART", std::nullopt, 0x6001));
        }
        auto& device = browser_.plug(image, utf16(decoded.strings.description),
                                     utf16(decoded.strings.serialNumber), decoded.data.ProductId);
        device.info.vendorId = decoded.data.VendorId;
        return add(device);
    }
    ChipId plugOther(const OtherDevice& other) override {
        d2xx::eeprom::Image blank;
        blank.fill(0xFF);
        auto& device = browser_.plug(blank, utf16(other.description), utf16(other.serialNumber),
                                     other.productId);
        device.info.vendorId = other.vendorId;
        device.info.bcdDevice = other.bcdDevice;
        return add(device);
    }
    void refuseOpen(ChipId chip) override { device(chip).openAnswer = Answer::AccessDenied; }
    void unplug(ChipId chip) override { device(chip).gone = true; }
    d2xx::eeprom::Image eeprom(ChipId chip) override { return device(chip).eeprom(); }
    std::size_t eepromRequests(ChipId chip) override {
        std::size_t count = 0;
        for (const auto request : device(chip).requests)
            count += request == 0x90 || request == 0x91;
        return count;
    }
    void stallWrite(ChipId chip, std::size_t passBefore) override {
        auto& d = device(chip);
        d.writeAnswers[d.writes + passBefore] = Answer::Stall;
    }
    d2xx::Backend& backend() override { return backend_; }
    DWORD location(ChipId) override { return 0; }

private:
    ChipId add(testsupport::FakeDevice& device) { return device.info.id; }
    testsupport::FakeDevice& device(ChipId chip) { return browser_.find(chip); }

    testsupport::ScriptedBrowser browser_;
    d2xx::webusb::WebUsbBackend backend_{browser_};
};

}  // namespace

std::unique_ptr<Bench> MakeBench() { return std::make_unique<WebUsbBench>(); }

}  // namespace conformance
