#include "chip_browser.h"

#include <array>
#include <optional>
#include <string>

#include "chip_enumeration.h"
#include "cp1252.h"
#include "ft232r.h"

namespace d2xx::webusb {
namespace {

Answer answerOf(sim::ChipEeprom::Outcome outcome) {
    switch (outcome) {
        case sim::ChipEeprom::Outcome::Done:
            return Answer::Ok;
        case sim::ChipEeprom::Outcome::Stalled:
            return Answer::Stall;
        case sim::ChipEeprom::Outcome::Unplugged:
            return Answer::Disconnected;
    }
    return Answer::Other;
}

// The device as the browser lists it, enumerated as the chip enumerates; a
// string the chip reports none of is none.
DeviceInfo deviceOf(const eeprom::Image& image) {
    const sim::Enumeration enumeration = sim::enumerationOf(image);
    const auto text = [](const std::string& driverText) -> std::optional<std::u16string> {
        if (driverText.empty()) return std::nullopt;
        return cp1252::toUtf16(driverText);
    };
    return {1,
            enumeration.vendorId,
            enumeration.productId,
            enumeration.bcdDevice,
            text(enumeration.description),
            text(enumeration.serialNumber)};
}

}  // namespace

Answer chipVendorIn(sim::ChipEeprom& chip, const ControlSetup& setup, std::span<std::uint8_t> data,
                    std::size_t& received) {
    received = 0;
    if (setup.request == ft232r::kGetLatencyTimer && setup.index == ft232r::kInterfaceA &&
        data.size() == 1) {
        data[0] = chip.latencyTimer();
        received = 1;
        return Answer::Ok;
    }
    if (setup.request != ft232r::kReadEeprom || data.size() != 2) return Answer::Stall;
    const auto answer = chip.read(setup.index);
    if (answer.outcome != sim::ChipEeprom::Outcome::Done) return answerOf(answer.outcome);
    data[0] = static_cast<std::uint8_t>(answer.value & 0xFF);
    data[1] = static_cast<std::uint8_t>(answer.value >> 8);
    received = 2;
    return Answer::Ok;
}

Answer chipVendorOut(sim::ChipEeprom& chip, const ControlSetup& setup) {
    if (setup.request == ft232r::kSetLatencyTimer && setup.index == ft232r::kInterfaceA) {
        chip.setLatencyTimer(static_cast<std::uint8_t>(setup.value & 0xFF));
        return Answer::Ok;
    }
    if (setup.request != ft232r::kWriteEeprom) return Answer::Stall;
    return answerOf(chip.write(setup.index, setup.value).outcome);
}

void vendorInWordsOneByOne(BrowserUsb& usb, int id, std::uint8_t request,
                           std::span<const std::uint16_t> indices, std::span<Answer> answers,
                           std::span<std::uint16_t> values, std::span<std::size_t> received) {
    for (std::size_t i = 0; i < indices.size(); ++i) {
        std::array<std::uint8_t, 2> bytes{};
        received[i] = 0;
        answers[i] = usb.vendorIn(id, {request, 0, indices[i]}, bytes, received[i]);
        values[i] = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    }
}

ChipBrowser::ChipBrowser(const eeprom::Image& image) : chip_(image), info_(deviceOf(image)) {}

Answer ChipBrowser::grantedDevices(std::uint16_t vendorId, std::vector<DeviceInfo>& out) {
    out.clear();
    if (!gone_ && info_.vendorId == vendorId) out.push_back(info_);
    return Answer::Ok;
}

Answer ChipBrowser::chooseDevice(std::span<const DeviceFilter> filters, int& chosen) {
    chosen = 0;
    for (const DeviceFilter& filter : filters) {
        if (!gone_ && filter.vendorId == info_.vendorId && filter.productId == info_.productId) {
            chosen = info_.id;
            return Answer::Ok;
        }
    }
    return Answer::Disconnected;  // an empty chooser, cancelled
}

std::optional<Answer> ChipBrowser::refusal(int id) const {
    if (gone_ || id != info_.id) return Answer::Disconnected;
    if (!opened_) return Answer::NotOpen;
    return std::nullopt;
}

Answer ChipBrowser::open(int id) {
    if (gone_ || id != info_.id) return Answer::Disconnected;
    opened_ = true;
    return Answer::Ok;
}

Answer ChipBrowser::close(int id) {
    if (id == info_.id) opened_ = false;
    return Answer::Ok;
}

Answer ChipBrowser::vendorIn(int id, const ControlSetup& setup, std::span<std::uint8_t> data,
                             std::size_t& received) {
    received = 0;
    if (const auto refused = refusal(id)) return *refused;
    const Answer answer = chipVendorIn(chip_, setup, data, received);
    gone_ = gone_ || answer == Answer::Disconnected;
    return answer;
}

Answer ChipBrowser::vendorOut(int id, const ControlSetup& setup) {
    if (const auto refused = refusal(id)) return *refused;
    const Answer answer = chipVendorOut(chip_, setup);
    gone_ = gone_ || answer == Answer::Disconnected;
    return answer;
}

void ChipBrowser::vendorInWords(int id, std::uint8_t request,
                                std::span<const std::uint16_t> indices, std::span<Answer> answers,
                                std::span<std::uint16_t> values, std::span<std::size_t> received) {
    vendorInWordsOneByOne(*this, id, request, indices, answers, values, received);
}

bool ChipBrowser::connected(int id) { return !gone_ && id == info_.id; }

}  // namespace d2xx::webusb
