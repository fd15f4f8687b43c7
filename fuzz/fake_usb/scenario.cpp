#include "scenario.h"

namespace fakeusb {
namespace {

constexpr std::size_t kMaxStrings = 4;
constexpr std::uint8_t kPairedCommit = 0x01;
constexpr std::uint8_t kSealChecksum = 0x02;
constexpr std::uint8_t kInterruptedUpgrade = 0x04;
constexpr std::uint8_t kLatchRegister = 0x08;
constexpr std::uint8_t kPowerUpLatchShift = 4;  // two bits

void setProductId(d2xx::eeprom::Image& image, std::uint16_t productId) {
    d2xx::eeprom::setWord(image, 2, productId);  // the product id's word
}

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t u8() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
    std::uint16_t u16() {
        const std::uint8_t low = u8();
        return static_cast<std::uint16_t>(low | (u8() << 8));
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

Scenario parseScenario(std::span<const std::uint8_t> bytes) {
    Reader in(bytes);
    Scenario scenario;
    scenario.rounds = 1 + in.u8() % 2;
    const std::size_t devices = in.u8() % (kMaxDevices + 1);
    for (std::size_t i = 0; i < devices; ++i) {
        Device device;
        device.vendorId = in.u16();
        device.productId = in.u16();
        device.bcdDevice = in.u16();
        device.busNumber = in.u8();
        device.address = in.u8();
        device.iProduct = in.u8();
        device.iSerialNumber = in.u8();
        const std::uint8_t flags = in.u8();
        device.pairedCommit = (flags & kPairedCommit) != 0;
        device.sealChecksum = (flags & kSealChecksum) != 0;
        device.interruptedUpgrade = (flags & kInterruptedUpgrade) != 0;
        device.latchRegister = (flags & kLatchRegister) != 0;
        device.powerUpLatch = static_cast<std::uint8_t>((flags >> kPowerUpLatchShift) & 0x03);
        const std::size_t strings = in.u8() % (kMaxStrings + 1);
        for (std::size_t s = 0; s < strings; ++s) {
            const std::uint8_t index = in.u8();
            std::vector<std::uint8_t> descriptor(in.u8());
            for (auto& byte : descriptor) byte = in.u8();
            device.strings[index] = std::move(descriptor);
        }
        for (auto& byte : device.eeprom) byte = in.u8();
        if (device.interruptedUpgrade) {
            setProductId(device.eeprom, 0xD4C0);
            d2xx::eeprom::sealChecksum(device.eeprom);
            setProductId(device.eeprom, 0x6001);
        } else if (device.sealChecksum) {
            d2xx::eeprom::sealChecksum(device.eeprom);
        }
        scenario.devices.push_back(std::move(device));
    }
    const std::size_t faults = in.u8() % (kMaxFaults + 1);
    for (std::size_t i = 0; i < faults; ++i) {
        Fault fault;
        fault.call = in.u16();
        const std::uint8_t kind = in.u8();
        fault.kind = static_cast<FaultKind>((kind & 0x7F) % static_cast<int>(FaultKind::Count));
        fault.persistent = (kind & 0x80) != 0;
        fault.arg = in.u8();
        scenario.faults.push_back(fault);
    }
    return scenario;
}

std::vector<std::uint8_t> serializeScenario(const Scenario& scenario) {
    std::vector<std::uint8_t> out;
    out.push_back(static_cast<std::uint8_t>(scenario.rounds - 1));
    out.push_back(static_cast<std::uint8_t>(scenario.devices.size()));
    for (const Device& device : scenario.devices) {
        put16(out, device.vendorId);
        put16(out, device.productId);
        put16(out, device.bcdDevice);
        out.push_back(device.busNumber);
        out.push_back(device.address);
        out.push_back(device.iProduct);
        out.push_back(device.iSerialNumber);
        out.push_back(static_cast<std::uint8_t>(
            (device.pairedCommit ? kPairedCommit : 0) | (device.sealChecksum ? kSealChecksum : 0) |
            (device.interruptedUpgrade ? kInterruptedUpgrade : 0) |
            (device.latchRegister ? kLatchRegister : 0) |
            ((device.powerUpLatch & 0x03) << kPowerUpLatchShift)));
        out.push_back(static_cast<std::uint8_t>(device.strings.size()));
        for (const auto& [index, descriptor] : device.strings) {
            out.push_back(index);
            out.push_back(static_cast<std::uint8_t>(descriptor.size()));
            out.insert(out.end(), descriptor.begin(), descriptor.end());
        }
        out.insert(out.end(), device.eeprom.begin(), device.eeprom.end());
    }
    out.push_back(static_cast<std::uint8_t>(scenario.faults.size()));
    for (const Fault& fault : scenario.faults) {
        put16(out, fault.call);
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(fault.kind) |
                                                (fault.persistent ? 0x80 : 0)));
        out.push_back(fault.arg);
    }
    return out;
}

d2xx::sim::ChipModel latchModel(const Device& device) {
    if (!device.pairedCommit) return d2xx::sim::ChipModel::EachWord;
    return device.latchRegister ? d2xx::sim::ChipModel::LatchRegister
                                : d2xx::sim::ChipModel::PairLatch;
}

std::uint16_t powerUpLatch(const Device& device) {
    constexpr std::uint16_t kValues[] = {0xFFFF, 0x0000, 0x0403, 0x6001};
    return kValues[device.powerUpLatch & 0x03];
}

std::vector<std::uint8_t> stringDescriptor(const char* ascii) {
    std::vector<std::uint8_t> out{0, 3};
    for (const char* c = ascii; *c != '\0'; ++c) {
        out.push_back(static_cast<std::uint8_t>(*c));
        out.push_back(0);
    }
    out[0] = static_cast<std::uint8_t>(out.size());
    return out;
}

std::vector<std::uint8_t> languageList() { return {4, 3, 0x09, 0x04}; }

}  // namespace fakeusb
