#include "ft232r_chip.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace usbemu {
namespace {

constexpr std::uint16_t kWords = d2xx::eeprom::kWordCount;  // 64 user words
constexpr std::uint16_t kBcdDevice = 0x0600;                // FT232R

// Checksum as the chip checks it at power-up: seed 0xAAAA, each word of
// 0..62 xored in and the result rotated left by one; it must equal word 63.
// Kept separate from the codec under test on purpose.
bool checksumValid(const d2xx::eeprom::Image& image) {
    std::uint16_t sum = 0xAAAA;
    for (std::size_t word = 0; word + 1 < kWords; ++word) {
        sum ^= static_cast<std::uint16_t>(image[2 * word] | (image[2 * word + 1] << 8));
        sum = static_cast<std::uint16_t>((sum << 1) | (sum >> 15));
    }
    return sum == static_cast<std::uint16_t>(image[126] | (image[127] << 8));
}

bool blank(const d2xx::eeprom::Image& image) {
    return std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// A string descriptor stored in the image: its offset byte (with the 0x80
// flag of the chip's address space) and its length in bytes.
std::optional<std::u16string> storedString(const d2xx::eeprom::Image& image,
                                           std::size_t offsetByte) {
    const std::size_t at = image[offsetByte] & 0x7F;
    const std::size_t length = image[offsetByte + 1];
    if (length < 2 || at + length > image.size() || image[at] != length || image[at + 1] != 3) {
        return std::nullopt;
    }
    std::u16string text;
    for (std::size_t i = at + 2; i + 1 < at + length; i += 2) {
        text.push_back(static_cast<char16_t>(image[i] | (image[i + 1] << 8)));
    }
    return text;
}

std::string vendorRequestName(std::uint8_t request) {
    switch (request) {
        case 0x00:
            return "reset (0x00)";
        case 0x01:
            return "modem control (0x01)";
        case 0x02:
            return "flow control (0x02)";
        case 0x03:
            return "baud rate (0x03)";
        case 0x04:
            return "line properties (0x04)";
        case 0x05:
            return "modem status (0x05)";
        case 0x06:
            return "event char (0x06)";
        case 0x07:
            return "error char (0x07)";
        case 0x09:
            return "set latency (0x09)";
        case 0x0A:
            return "get latency (0x0A)";
        case 0x0B:
            return "bit mode (0x0B)";
        case 0x0C:
            return "read pins (0x0C)";
        case 0x90:
            return "EEPROM read (0x90)";
        case 0x91:
            return "EEPROM write (0x91)";
        case 0x92:
            return "EEPROM erase (0x92)";
        default: {
            char name[32];
            std::snprintf(name, sizeof name, "vendor 0x%02X", request);
            return name;
        }
    }
}

void putWord(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

ControlReply done(std::vector<std::uint8_t> data = {}) {
    return {ControlReply::Kind::Done, std::move(data)};
}

ControlReply stall() { return {ControlReply::Kind::Stall, {}}; }

}  // namespace

Ft232rChip::Ft232rChip(const d2xx::eeprom::Image& image) : eeprom_(image) { powerUp(); }

void Ft232rChip::powerUp() {
    std::lock_guard lock(mutex_);
    gone_ = false;
    eeprom_.powerUp();
    serial_ = SerialPortState{};
    const d2xx::eeprom::Image& image = eeprom_.image();
    Identity id;  // factory defaults
    id.manufacturer = u"FTDI";
    id.product = u"FT232R USB UART";
    configAttributes_ = 0xA0;
    maxPowerUnits_ = 45;
    if (!blank(image) && checksumValid(image)) {
        const auto manufacturer = storedString(image, 0x0E);
        const auto product = storedString(image, 0x10);
        const auto serial = storedString(image, 0x12);
        if (manufacturer && product && serial) {
            id.vendorId = static_cast<std::uint16_t>(image[2] | (image[3] << 8));
            id.productId = static_cast<std::uint16_t>(image[4] | (image[5] << 8));
            id.manufacturer = *manufacturer;
            id.product = *product;
            id.serialNumber = *serial;
            configAttributes_ = static_cast<std::uint8_t>(0x80 | (image[8] & 0x60));
            maxPowerUnits_ = image[9];
        }
    }
    identity_ = id;
    bindDriverForIdentity();
}

void Ft232rChip::bindDriverForIdentity() {
    const bool served = identity_.vendorId == 0x0403 && identity_.productId == 0x6001;
    kernelDriver_ = served ? "ftdi_sio" : "";
}

void Ft232rChip::overrideIdentity(const Identity& identity) {
    std::lock_guard lock(mutex_);
    identity_ = identity;
    bindDriverForIdentity();
}

Identity Ft232rChip::identity() const {
    std::lock_guard lock(mutex_);
    return identity_;
}

std::vector<std::uint8_t> Ft232rChip::descriptors() const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> out = {18, 0x01};
    putWord(out, 0x0200);                             // bcdUSB
    out.insert(out.end(), {0x00, 0x00, 0x00, 0x08});  // class, subclass, protocol, EP0 size
    putWord(out, identity_.vendorId);
    putWord(out, identity_.productId);
    putWord(out, identity_.bcdDevice);
    out.push_back(1);                                       // iManufacturer
    out.push_back(2);                                       // iProduct
    out.push_back(identity_.serialNumber.empty() ? 0 : 3);  // iSerialNumber
    out.push_back(1);                                       // bNumConfigurations
    // Configuration 1: one vendor-specific interface with a bulk IN and a
    // bulk OUT endpoint of 64 bytes.
    out.insert(out.end(), {9, 0x02, 32, 0, 1, 1, 0, configAttributes_, maxPowerUnits_});
    out.insert(out.end(), {9, 0x04, 0, 0, 2, 0xFF, 0xFF, 0xFF, 2});
    out.insert(out.end(), {7, 0x05, 0x81, 0x02, 64, 0, 0});
    out.insert(out.end(), {7, 0x05, 0x02, 0x02, 64, 0, 0});
    return out;
}

std::string Ft232rChip::requestKind(const ControlSetup& setup) {
    switch (setup.requestType & 0x60) {
        case 0x00:
            switch (setup.request) {
                case 0x06:
                    switch (setup.value >> 8) {
                        case 0x01:
                            return "GET_DESCRIPTOR device";
                        case 0x02:
                            return "GET_DESCRIPTOR configuration";
                        case 0x03:
                            return "GET_DESCRIPTOR string";
                        default:
                            return "GET_DESCRIPTOR other";
                    }
                case 0x00:
                    return "GET_STATUS";
                case 0x08:
                    return "GET_CONFIGURATION";
                case 0x09:
                    return "SET_CONFIGURATION";
                default:
                    return "standard other";
            }
        case 0x40:
            return vendorRequestName(setup.request);
        default:
            return "class/other";
    }
}

std::optional<RequestFault> Ft232rChip::takeFault(const std::string& kind) {
    std::lock_guard lock(mutex_);
    std::optional<RequestFault> met;
    for (auto& armed : faults_) {
        if (!armed.kinds.empty() &&
            std::find(armed.kinds.begin(), armed.kinds.end(), kind) == armed.kinds.end()) {
            continue;
        }
        ++armed.seen;
        if (met || armed.seen <= armed.passBefore || armed.spent) continue;
        if (!armed.persistent) armed.spent = true;
        met = armed.fault;
    }
    return met;
}

ControlReply Ft232rChip::control(const ControlSetup& setup, std::span<const std::uint8_t> outData) {
    (void)outData;  // no request of this chip carries an OUT data stage
    {
        std::lock_guard lock(mutex_);
        if (gone_) return {ControlReply::Kind::Gone, {}};
    }
    const std::string kind = requestKind(setup);
    count(kind);
    const auto fault = takeFault(kind);
    const bool vendor = (setup.requestType & 0x60) == 0x40;
    if (vendor && setup.request == 0x91) {
        std::function<void(std::size_t)> callback;
        std::size_t before = 0;
        {
            std::lock_guard lock(mutex_);
            callback = onEepromWrite_;
            before = eepromWritesArrived_++;
        }
        if (callback) callback(before);
    }
    // Never answered: not served at all, or served and the answer lost.
    if (fault == RequestFault::Silent) return {ControlReply::Kind::Silent, {}};
    if (fault == RequestFault::SilentAfterDone) {
        ControlReply reply = serve(setup, std::nullopt);
        return reply.kind == ControlReply::Kind::Done ? ControlReply{ControlReply::Kind::Silent, {}}
                                                      : reply;
    }
    return serve(setup, fault);
}

ControlReply Ft232rChip::serve(const ControlSetup& setup, std::optional<RequestFault> fault) {
    const bool vendor = (setup.requestType & 0x60) == 0x40;
    if (vendor && (setup.request == 0x90 || setup.request == 0x91)) {
        ControlReply reply = eepromRequest(setup, fault);
        if (reply.data.size() > setup.length) reply.data.resize(setup.length);
        if (fault == RequestFault::Short && reply.data.size() > 1) reply.data.resize(1);
        return reply;
    }
    if (fault == RequestFault::Stall) return stall();
    // Power lost at another request: nothing is being programmed to tear.
    if (fault == RequestFault::Unplug || fault == RequestFault::Torn) {
        std::lock_guard lock(mutex_);
        gone_ = true;
        return {ControlReply::Kind::Gone, {}};
    }
    ControlReply reply;
    switch (setup.requestType & 0x60) {
        case 0x00:
            reply = standardRequest(setup);
            break;
        case 0x40:
            reply = vendorRequest(setup);
            break;
        default:
            reply = stall();
            break;
    }
    if ((setup.requestType & 0x80) != 0 && reply.data.size() > setup.length) {
        reply.data.resize(setup.length);
    }
    if (reply.kind != ControlReply::Kind::Done || !fault) return reply;
    switch (*fault) {
        case RequestFault::StallAfterDone:
            return stall();
        case RequestFault::UnplugAfterDone: {
            std::lock_guard lock(mutex_);
            gone_ = true;
            return {ControlReply::Kind::Gone, {}};
        }
        case RequestFault::Short:
            if (!reply.data.empty()) reply.data.resize(1);
            break;
        case RequestFault::Garbled:
            if (!reply.data.empty()) reply.data[0] ^= 0x01;
            break;
        default:
            break;  // a lost request that changes nothing is served as usual
    }
    return reply;
}

void Ft232rChip::failRequests(const std::string& kind, std::size_t passBefore, RequestFault fault,
                              bool persistent) {
    failRequests(kind.empty() ? std::vector<std::string>{} : std::vector<std::string>{kind},
                 passBefore, fault, persistent);
}

void Ft232rChip::failRequests(const std::vector<std::string>& kinds, std::size_t passBefore,
                              RequestFault fault, bool persistent) {
    std::lock_guard lock(mutex_);
    faults_.push_back({kinds, passBefore, fault, persistent});
}

void Ft232rChip::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

void Ft232rChip::setStringDescriptor(std::uint8_t index, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    rawStrings_[index] = std::move(bytes);
}

ControlReply Ft232rChip::standardRequest(const ControlSetup& setup) {
    constexpr std::uint8_t kGetStatus = 0x00, kGetDescriptor = 0x06, kGetConfiguration = 0x08,
                           kSetConfiguration = 0x09;
    switch (setup.request) {
        case kGetDescriptor: {
            const std::uint8_t type = static_cast<std::uint8_t>(setup.value >> 8);
            const std::uint8_t index = static_cast<std::uint8_t>(setup.value & 0xFF);
            const auto all = descriptors();
            if (type == 0x01) {
                return done({all.begin(), all.begin() + 18});
            }
            if (type == 0x02) {
                return done({all.begin() + 18, all.end()});
            }
            if (type == 0x03) {
                auto text = stringDescriptor(index);
                if (text.empty()) return stall();
                return done(std::move(text));
            }
            return stall();
        }
        case kGetStatus:
            return done({0x00, 0x00});
        case kGetConfiguration:
            return done({0x01});
        case kSetConfiguration:
            return done();
        default:
            return stall();
    }
}

std::vector<std::uint8_t> Ft232rChip::stringDescriptor(std::uint8_t index) const {
    std::lock_guard lock(mutex_);
    if (const auto raw = rawStrings_.find(index); raw != rawStrings_.end()) return raw->second;
    if (index == 0) return {4, 0x03, 0x09, 0x04};  // one language: English (US)
    const std::u16string* text = nullptr;
    switch (index) {
        case 1:
            text = &identity_.manufacturer;
            break;
        case 2:
            text = &identity_.product;
            break;
        case 3:
            if (!identity_.serialNumber.empty()) text = &identity_.serialNumber;
            break;
        default:
            break;
    }
    if (text == nullptr) return {};
    const std::size_t units = std::min<std::size_t>(text->size(), 126);
    std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(2 + 2 * units), 0x03};
    for (std::size_t i = 0; i < units; ++i) putWord(out, static_cast<std::uint16_t>((*text)[i]));
    return out;
}

ControlReply Ft232rChip::vendorRequest(const ControlSetup& setup) {
    switch (setup.request) {
        case 0x00: {  // SIO reset (value 0) or purge RX (1) / TX (2)
            std::lock_guard lock(mutex_);
            if (setup.value == 0) {
                serial_.dtr = serial_.rts = false;
                serial_.flowControl = 0;
                serial_.purges += 2;
            } else {
                ++serial_.purges;
            }
            return done();
        }
        case 0x01: {  // modem control: high byte masks, low byte values
            std::lock_guard lock(mutex_);
            if ((setup.value & 0x0100) != 0) serial_.dtr = (setup.value & 0x01) != 0;
            if ((setup.value & 0x0200) != 0) serial_.rts = (setup.value & 0x02) != 0;
            return done();
        }
        case 0x02: {  // flow control, in the high byte of the index
            std::lock_guard lock(mutex_);
            serial_.flowControl = static_cast<std::uint16_t>(setup.index & 0xFF00);
            return done();
        }
        case 0x03:  // baud rate
        case 0x04:  // line properties
        case 0x06:  // event character
        case 0x07:  // error character
        case 0x0B:  // bit mode
            return done();
        case 0x05:
            return done({0x01, 0x60});  // modem status: transmitter empty
        case 0x09: {
            std::lock_guard lock(mutex_);
            serial_.latencyTimer = static_cast<std::uint8_t>(setup.value & 0xFF);
            eeprom_.setLatencyTimer(serial_.latencyTimer);
            return done();
        }
        case 0x0A: {
            std::lock_guard lock(mutex_);
            return done({serial_.latencyTimer});
        }
        case 0x0C:
            return done({0xFF});
        default:
            return stall();  // includes erase, which the FT232R does not support
    }
}

ControlReply Ft232rChip::eepromRequest(const ControlSetup& setup,
                                       std::optional<RequestFault> fault) {
    using d2xx::sim::ChipEeprom;
    using d2xx::sim::Fault;
    std::optional<Fault> met;
    if (fault) {
        switch (*fault) {
            case RequestFault::Stall:
                met = Fault::Stalled;
                break;
            case RequestFault::StallAfterDone:
                met = Fault::DoneButStalled;
                break;
            case RequestFault::Lost:
                met = Fault::Lost;
                break;
            case RequestFault::Unplug:
                met = Fault::Unplug;
                break;
            case RequestFault::UnplugAfterDone:
                met = Fault::UnplugAfter;
                break;
            case RequestFault::Garbled:
                met = Fault::Garbled;
                break;
            case RequestFault::Torn:
                met = Fault::Torn;
                break;
            case RequestFault::Short:            // served; the caller cuts the answer short
            case RequestFault::Silent:           // control() keeps the answer back
            case RequestFault::SilentAfterDone:  // the same, after the request is done
                break;
        }
    }
    std::lock_guard lock(mutex_);
    const bool write = setup.request == 0x91;
    if (write && writesStall_ && met != Fault::Unplug) return stall();
    const ChipEeprom::Answer answer =
        write ? eeprom_.write(setup.index, setup.value, met) : eeprom_.read(setup.index, met);
    if (write && answer.reached) {
        writeLog_.emplace_back(setup.index, setup.value);
        latencyAtWrites_.push_back(serial_.latencyTimer);
    }
    switch (answer.outcome) {
        case ChipEeprom::Outcome::Stalled:
            return stall();
        case ChipEeprom::Outcome::Unplugged:
            gone_ = true;
            return {ControlReply::Kind::Gone, {}};
        case ChipEeprom::Outcome::Done:
            break;
    }
    if (write) return done();
    return done({static_cast<std::uint8_t>(answer.value & 0xFF),
                 static_cast<std::uint8_t>(answer.value >> 8)});
}

void Ft232rChip::count(const std::string& kind) {
    std::lock_guard lock(mutex_);
    for (auto& [name, n] : counts_) {
        if (name == kind) {
            ++n;
            return;
        }
    }
    counts_.emplace_back(kind, 1);
}

d2xx::eeprom::Image Ft232rChip::eeprom() const {
    std::lock_guard lock(mutex_);
    return eeprom_.image();
}

void Ft232rChip::setEeprom(const d2xx::eeprom::Image& image) {
    std::lock_guard lock(mutex_);
    eeprom_.setImage(image);
}

void Ft232rChip::setChipModel(d2xx::sim::ChipModel model, std::uint16_t powerUpLatch) {
    std::lock_guard lock(mutex_);
    eeprom_.setModel(model, powerUpLatch);
}

void Ft232rChip::setTearPattern(d2xx::sim::TearPattern pattern) {
    std::lock_guard lock(mutex_);
    eeprom_.setTearPattern(pattern);
}

void Ft232rChip::setWritesDoNotStick(bool doNotStick) {
    std::lock_guard lock(mutex_);
    eeprom_.setWritesDoNotStick(doNotStick);
}

void Ft232rChip::setWritesStall(bool stall) {
    std::lock_guard lock(mutex_);
    writesStall_ = stall;
}

void Ft232rChip::vanishAfterWrites(std::size_t writes) {
    failRequests(requestKind({0x40, 0x91, 0, 0, 0}), writes, RequestFault::Unplug);
}

void Ft232rChip::setClaimRefused(bool refused) {
    std::lock_guard lock(mutex_);
    claimRefused_ = refused;
}

void Ft232rChip::setGone() {
    std::lock_guard lock(mutex_);
    gone_ = true;
}

void Ft232rChip::setKernelDriverBound(bool bound) {
    std::lock_guard lock(mutex_);
    kernelDriver_ = bound ? "ftdi_sio" : "";
}

void Ft232rChip::onEepromWrite(std::function<void(std::size_t before)> callback) {
    std::lock_guard lock(mutex_);
    onEepromWrite_ = std::move(callback);
}

void Ft232rChip::setSerialPort(const SerialPortState& state) {
    std::lock_guard lock(mutex_);
    serial_ = state;
    eeprom_.setLatencyTimer(state.latencyTimer);
}

SerialPortState Ft232rChip::serialPort() const {
    std::lock_guard lock(mutex_);
    return serial_;
}

std::vector<std::uint8_t> Ft232rChip::latencyAtEepromWrites() const {
    std::lock_guard lock(mutex_);
    return latencyAtWrites_;
}

std::string Ft232rChip::kernelDriver() const {
    std::lock_guard lock(mutex_);
    return kernelDriver_;
}

bool Ft232rChip::claimInterface() {
    std::lock_guard lock(mutex_);
    return kernelDriver_.empty() && !claimRefused_;
}

bool Ft232rChip::disconnectKernelDriver() {
    std::lock_guard lock(mutex_);
    if (kernelDriver_.empty()) return false;
    kernelDriver_.clear();
    return true;
}

void Ft232rChip::connectKernelDriver() {
    std::lock_guard lock(mutex_);
    kernelDriver_ = "ftdi_sio";
}

void Ft232rChip::noteUsbfsRequest(const std::string& kind) {
    std::lock_guard lock(mutex_);
    for (auto& [name, n] : usbfsCounts_) {
        if (name == kind) {
            ++n;
            return;
        }
    }
    usbfsCounts_.emplace_back(kind, 1);
}

std::size_t Ft232rChip::usbfsRequests(const std::string& kind) const {
    std::lock_guard lock(mutex_);
    for (const auto& [name, n] : usbfsCounts_) {
        if (name == kind) return n;
    }
    return 0;
}

bool Ft232rChip::gone() const {
    std::lock_guard lock(mutex_);
    return gone_;
}

bool Ft232rChip::claimRefused() const {
    std::lock_guard lock(mutex_);
    return claimRefused_;
}

std::size_t Ft232rChip::eepromWriteRequests() const {
    std::lock_guard lock(mutex_);
    return writeLog_.size();
}

std::vector<std::pair<std::uint16_t, std::uint16_t>> Ft232rChip::eepromWriteLog() const {
    std::lock_guard lock(mutex_);
    return writeLog_;
}

std::vector<std::pair<std::string, std::size_t>> Ft232rChip::requestCounts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

std::size_t Ft232rChip::requestCount(const std::string& kind) const {
    std::lock_guard lock(mutex_);
    for (const auto& [name, n] : counts_) {
        if (name == kind) return n;
    }
    return 0;
}

}  // namespace usbemu
