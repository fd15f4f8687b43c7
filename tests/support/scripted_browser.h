// A browser with granted devices that answer like FT232Rs, for the WebUSB
// backend's tests: each device's EEPROM is a ChipEeprom (cells, latch and
// request faults as every chip model here has them), answering as
// chip_browser.h has a chip answer; the browser adds what only it can do to
// a request (answer it with a closed device, say).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "browser_usb.h"
#include "chip_browser.h"
#include "chip_eeprom.h"
#include "ee_bytes.h"
#include "ft232r.h"

namespace testsupport {

struct FakeDevice {
    d2xx::webusb::DeviceInfo info;
    d2xx::sim::ChipEeprom chip;
    bool opened = false;
    d2xx::webusb::Answer openAnswer = d2xx::webusb::Answer::Ok;
    // The browser's answer for the n-th EEPROM write request (0-based), when
    // armed, given without the chip seeing the request.
    std::map<std::size_t, d2xx::webusb::Answer> writeAnswers;
    std::size_t writes = 0;
    bool gone = false;                   // unplugged: every request fails from then on
    std::vector<std::uint8_t> requests;  // bRequest of each transfer
    // Transfers (counted from 0, as `requests` counts them) that get no
    // answer: the glue gives up on them after its time and closes the device
    // to cancel them, as the browser's only way to.
    std::set<std::size_t> timeouts;

    d2xx::eeprom::Image eeprom() const { return chip.image(); }
};

class ScriptedBrowser final : public d2xx::webusb::BrowserUsb {
public:
    using Answer = d2xx::webusb::Answer;

    bool available() override { return true; }
    Answer grantedDevices(std::uint16_t vendorId,
                          std::vector<d2xx::webusb::DeviceInfo>& out) override {
        out.clear();
        // An unplugged device is no longer listed.
        for (const auto& device : devices) {
            if (device.info.vendorId == vendorId && !device.gone) out.push_back(device.info);
        }
        return Answer::Ok;
    }
    Answer chooseDevice(std::span<const d2xx::webusb::DeviceFilter> filters, int& chosen) override {
        chooserShown = filters.size();
        chosen = chooserPicks;
        return chooserAnswer;
    }
    Answer open(int id) override {
        FakeDevice& device = find(id);
        if (device.openAnswer == Answer::Ok) device.opened = true;
        return device.openAnswer;
    }
    Answer close(int id) override {
        find(id).opened = false;
        return Answer::Ok;
    }
    Answer vendorIn(int id, const d2xx::webusb::ControlSetup& setup, std::span<std::uint8_t> data,
                    std::size_t& received) override {
        FakeDevice& device = find(id);
        device.requests.push_back(setup.request);
        if (device.gone) return Answer::Disconnected;
        if (!device.opened) return Answer::NotOpen;
        if (timedOut(device)) return Answer::Timeout;
        return chipAnswered(device, d2xx::webusb::chipVendorIn(device.chip, setup, data, received));
    }
    Answer vendorOut(int id, const d2xx::webusb::ControlSetup& setup) override {
        FakeDevice& device = find(id);
        device.requests.push_back(setup.request);
        if (device.gone) return Answer::Disconnected;
        if (!device.opened) return Answer::NotOpen;
        if (timedOut(device)) return Answer::Timeout;
        if (setup.request == kWriteEeprom) {
            const auto armed = device.writeAnswers.find(device.writes++);
            if (armed != device.writeAnswers.end() && armed->second != Answer::Ok) {
                device.gone =
                    armed->second == Answer::Disconnected || armed->second == Answer::TransferError;
                return armed->second;
            }
        }
        return chipAnswered(device, d2xx::webusb::chipVendorOut(device.chip, setup));
    }

    bool connected(int id) override { return !find(id).gone; }
    void vendorInWords(int id, std::uint8_t request, std::span<const std::uint16_t> indices,
                       std::span<Answer> answers, std::span<std::uint16_t> values,
                       std::span<std::size_t> received) override {
        batches.push_back(indices.size());
        d2xx::webusb::vendorInWordsOneByOne(*this, id, request, indices, answers, values, received);
    }

    FakeDevice& plug(const d2xx::eeprom::Image& image, std::u16string product,
                     std::optional<std::u16string> serial, std::uint16_t productId = 0xD4C0) {
        FakeDevice device;
        device.info = {nextId++, 0x0403, productId, 0x0600, std::move(product), std::move(serial)};
        device.chip.setImage(image);
        devices.push_back(std::move(device));
        return devices.back();
    }
    FakeDevice& find(int id) {
        for (auto& device : devices) {
            if (device.info.id == id) return device;
        }
        throw std::logic_error("no such device");
    }

    std::vector<std::size_t> batches;  // the size of each request sent together
    std::deque<FakeDevice> devices;    // references stay valid as devices are plugged
    std::size_t chooserShown = 0;
    Answer chooserAnswer = Answer::Disconnected;
    int chooserPicks = 0;  // the number of the device the chooser answers with

private:
    static constexpr std::uint8_t kWriteEeprom = d2xx::ft232r::kWriteEeprom;

    static bool timedOut(FakeDevice& device) {
        if (device.timeouts.count(device.requests.size() - 1) == 0) return false;
        device.opened = false;
        return true;
    }

    // The chip's answer; a request that met it unplugged leaves the device
    // gone.
    static Answer chipAnswered(FakeDevice& device, Answer answer) {
        if (answer == Answer::Disconnected) device.gone = true;
        return answer;
    }

    int nextId = 1;
};

}  // namespace testsupport
