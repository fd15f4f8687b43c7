// Look for Device's chooser, on a scripted browser: the chooser comes up
// every time, whatever the page has been granted, and the page then serves
// exactly the device picked, however many controllers carry the same serial
// number.
#include "device_chooser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_core.h"

namespace {

using d2xx::webusb::Answer;
using d2xx::webusb::ControlSetup;
using d2xx::webusb::DeviceFilter;
using d2xx::webusb::DeviceInfo;
using Choice = page::DeviceChooser::Choice;

// Only the granted list and the chooser matter here.
class ScriptedBrowser final : public d2xx::webusb::BrowserUsb {
public:
    std::vector<DeviceInfo> granted;
    bool usb = true;
    Answer chooserAnswer = Answer::Disconnected;      // the user cancelled
    int picks = 0;                                    // the device the user picks
    std::vector<std::vector<DeviceFilter>> choosers;  // the filters each chooser had

    bool available() override { return usb; }
    Answer grantedDevices(std::uint16_t vendorId, std::vector<DeviceInfo>& out) override {
        out.clear();
        for (const DeviceInfo& device : granted) {
            if (device.vendorId == vendorId) out.push_back(device);
        }
        return Answer::Ok;
    }
    Answer chooseDevice(std::span<const DeviceFilter> filters, int& chosen) override {
        choosers.emplace_back(filters.begin(), filters.end());
        chosen = picks;
        return chooserAnswer;
    }
    Answer open(int) override { return Answer::Other; }
    Answer close(int) override { return Answer::Other; }
    Answer vendorIn(int, const ControlSetup&, std::span<std::uint8_t>, std::size_t&) override {
        return Answer::Other;
    }
    Answer vendorOut(int, const ControlSetup&) override { return Answer::Other; }
    void vendorInWords(int, std::uint8_t, std::span<const std::uint16_t>, std::span<Answer>,
                       std::span<std::uint16_t>, std::span<std::size_t>) override {}
    bool connected(int) override { return true; }
};

DeviceInfo Device(int id, std::uint16_t productId, std::optional<std::u16string> serial) {
    DeviceInfo device;
    device.id = id;
    device.vendorId = 0x0403;
    device.productId = productId;
    device.bcdDevice = 0x0600;
    device.serialNumber = std::move(serial);
    return device;
}

// Every controller carries the same serial number.
const DeviceInfo kOldController = Device(1, 0xD4C0, u"Q1000001");
const DeviceInfo kSecondOldController = Device(2, 0xD4C0, u"Q1000001");
const DeviceInfo kUpgradedController = Device(3, 0x6001, u"Q1000001");
const DeviceInfo kOtherMakersFt232r = Device(4, 0x6001, u"FT5K2QXA");
const DeviceFilter kFilters[] = {{0x0403, 0xD4C0}, {0x0403, 0x6001}};

// The keys of the devices the backend lists.
std::vector<std::uint64_t> Served(d2xx::webusb::WebUsbBackend& backend) {
    std::vector<d2xx::FoundDevice> found;
    EXPECT_EQ(backend.enumerate(found), FT_OK);
    std::vector<std::uint64_t> keys;
    for (const auto& device : found) keys.push_back(device.key);
    return keys;
}

TEST(DeviceChooser, ComesUpEveryTimeWhateverIsGranted) {
    const std::vector<DeviceInfo> grants[] = {
        {},
        {kOldController},
        {kOldController, kSecondOldController},
        {kUpgradedController},
        {kOtherMakersFt232r, kOldController},
    };
    for (const auto& granted : grants) {
        SCOPED_TRACE(granted.size());
        ScriptedBrowser browser;
        browser.granted = granted;
        d2xx::webusb::WebUsbBackend backend(browser);
        page::DeviceChooser chooser;
        EXPECT_EQ(chooser.offer(browser, kFilters, backend), Choice::Cancelled);
        EXPECT_EQ(chooser.offer(browser, kFilters, backend), Choice::Cancelled);
        ASSERT_EQ(browser.choosers.size(), 2u) << "each time";
        ASSERT_EQ(browser.choosers[0].size(), 2u);
        EXPECT_EQ(browser.choosers[0][0].productId, 0xD4C0);
        EXPECT_EQ(browser.choosers[0][1].productId, 0x6001);
    }
}

// Choosing one of two controllers grants the page both (the same ids and
// serial number); the page serves the one picked, then the next one picked.
TEST(DeviceChooser, ThePageServesExactlyTheDevicePicked) {
    ScriptedBrowser browser;
    browser.granted = {kOldController, kSecondOldController};
    d2xx::webusb::WebUsbBackend backend(browser);
    EXPECT_EQ(Served(backend), (std::vector<std::uint64_t>{1, 2})) << "before any choice";
    page::DeviceChooser chooser;

    browser.chooserAnswer = Answer::Ok;
    browser.picks = kSecondOldController.id;
    EXPECT_EQ(chooser.offer(browser, kFilters, backend), Choice::Chosen);
    EXPECT_EQ(Served(backend), std::vector<std::uint64_t>{2});

    browser.picks = kOldController.id;
    EXPECT_EQ(chooser.offer(browser, kFilters, backend), Choice::Chosen);
    EXPECT_EQ(Served(backend), std::vector<std::uint64_t>{1});

    // Cancelled: nothing changes. Pulled out: nothing to serve.
    browser.chooserAnswer = Answer::Disconnected;
    EXPECT_EQ(chooser.offer(browser, kFilters, backend), Choice::Cancelled);
    EXPECT_EQ(Served(backend), std::vector<std::uint64_t>{1});
    browser.granted = {kSecondOldController};
    EXPECT_EQ(Served(backend), std::vector<std::uint64_t>{});
}

TEST(DeviceChooser, NoChooserWithoutWebUsbOrWhenTheBrowserRefusesOne) {
    for (const bool usb : {false, true}) {
        ScriptedBrowser browser;
        browser.usb = usb;
        browser.granted = {kOldController, kSecondOldController};
        browser.chooserAnswer = Answer::AccessDenied;  // no gesture, say
        d2xx::webusb::WebUsbBackend backend(browser);
        page::DeviceChooser chooser;
        EXPECT_EQ(chooser.offer(browser, kFilters, backend), Choice::NotShown);
        EXPECT_EQ(browser.choosers.size(), usb ? 1u : 0u);
        if (usb) {
            EXPECT_EQ(Served(backend), (std::vector<std::uint64_t>{1, 2}));
        }
    }
}

}  // namespace
