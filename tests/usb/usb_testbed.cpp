#include "usb_testbed.h"

#include <dlfcn.h>
#include <umockdev.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "node_access.h"
#include "usbdevfs_handler.h"

namespace usbemu {
namespace {

std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char pair[3];
    for (const auto b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        out += pair;
    }
    return out;
}

// A string as a sysfs attribute holds it: UTF-8, as the kernel reads the
// device's string descriptors at enumeration.
std::string utf8(const std::u16string& text) {
    std::string out;
    for (const char16_t unit : text) {
        if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit < 0x800) {
            out += static_cast<char>(0xC0 | (unit >> 6));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (unit >> 12));
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return out;
}

std::string threeDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", n);
    return text;
}

}  // namespace

struct UsbTestbed::Slot {
    Slot(const d2xx::eeprom::Image& image, int busNumber, int deviceAddress)
        : chip(std::make_unique<Ft232rChip>(image)),
          handler(std::make_unique<UsbdevfsHandler>(*chip)),
          bus(busNumber),
          address(deviceAddress) {}

    std::unique_ptr<Ft232rChip> chip;  // null for another maker's device
    std::unique_ptr<UsbdevfsHandler> handler;
    int bus;
    int address;
    std::string sysPath;
    bool plugged = false;

    std::string devNode() const {
        return "/dev/bus/usb/" + threeDigits(bus) + "/" + threeDigits(address);
    }
};

UsbTestbed::UsbTestbed() {
    if (!inMockEnvironment()) {
        throw std::runtime_error("the USB testbed needs umockdev's preload library");
    }
    testbed_ = umockdev_testbed_new();
}

UsbTestbed::~UsbTestbed() {
    for (const auto& slot : slots_) SetNodeOpenError(slot->devNode(), 0);
    // The testbed stops the ioctl listeners and removes its folder; the
    // handlers it referenced go after it.
    g_object_unref(testbed_);
    slots_.clear();
}

bool UsbTestbed::inMockEnvironment() {
    // umockdev_in_mock_environment() answers only once a testbed exists, and
    // remembers its first answer; whether the preload library is mapped is
    // what matters here.
    void* preload = dlopen("libumockdev-preload.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (preload == nullptr) return false;
    dlclose(preload);
    return true;
}

Ft232rChip& UsbTestbed::plug(const d2xx::eeprom::Image& image, int bus, int address) {
    return plugChip(image, bus, address, nullptr);
}

Ft232rChip& UsbTestbed::plug(const d2xx::eeprom::Image& image, int bus, int address,
                             const Identity& identity) {
    return plugChip(image, bus, address, &identity);
}

Ft232rChip& UsbTestbed::plugChip(const d2xx::eeprom::Image& image, int bus, int address,
                                 const Identity* identity) {
    auto& slot = *slots_.emplace_back(std::make_unique<Slot>(image, bus, address));
    if (identity != nullptr) slot.chip->overrideIdentity(*identity);
    GError* error = nullptr;
    // The handler must be listening before the node appears: libusb may
    // open the device as soon as it is enumerated.
    if (!umockdev_testbed_attach_ioctl(testbed_, slot.devNode().c_str(), slot.handler->base(),
                                       &error)) {
        const std::string message = error != nullptr ? error->message : "unknown error";
        if (error != nullptr) g_error_free(error);
        throw std::runtime_error("cannot attach the ioctl handler: " + message);
    }
    addDevice(slot);
    return *slot.chip;
}

void UsbTestbed::plugOther(std::uint16_t vendorId, std::uint16_t productId, int bus, int address) {
    // Borrow the chip's descriptor layout with another maker's ids; no
    // handler answers its node, as nothing should open it.
    d2xx::eeprom::Image blankImage;
    blankImage.fill(0xFF);
    auto& slot = *slots_.emplace_back(std::make_unique<Slot>(blankImage, bus, address));
    Identity identity;
    identity.vendorId = vendorId;
    identity.productId = productId;
    identity.manufacturer = u"Other maker";
    identity.product = u"Other device";
    slot.chip->overrideIdentity(identity);
    addDevice(slot);
}

void UsbTestbed::addDevice(Slot& slot) {
    const std::string busText = std::to_string(slot.bus);
    const std::string name = busText + "-" + std::to_string(slot.address);
    slot.sysPath = "/sys/devices/usb" + busText + "/" + name;
    const std::string node = slot.devNode();
    // The kernel publishes the strings too; browsers list devices by them.
    const Identity identity = slot.chip->identity();
    std::string strings;
    for (const auto& [attribute, text] :
         {std::pair{"manufacturer", identity.manufacturer}, std::pair{"product", identity.product},
          std::pair{"serial", identity.serialNumber}}) {
        // A string the record cannot carry (control characters) is left out,
        // as if the kernel had not read it.
        const bool plain = std::none_of(text.begin(), text.end(),
                                        [](char16_t unit) { return unit < 0x20 || unit == u'\\'; });
        if (!text.empty() && plain) {
            strings += std::string("A: ") + attribute + "=" + utf8(text) + "\\n\n";
        }
    }
    const std::string record =
        "P: /devices/usb" + busText + "/" + name + "\n" + "N: " + node.substr(5) + "\n" +
        "E: SUBSYSTEM=usb\n"
        "E: DEVTYPE=usb_device\n"
        "E: DRIVER=usb\n"
        "E: DEVNAME=" +
        node + "\n" + "E: BUSNUM=" + threeDigits(slot.bus) + "\n" +
        "E: DEVNUM=" + threeDigits(slot.address) + "\n" + "A: busnum=" + busText + "\\n\n" +
        "A: devnum=" + std::to_string(slot.address) + "\\n\n" +
        "A: bConfigurationValue=1\\n\n"
        "A: speed=12\\n\n" +
        strings + "H: descriptors=" + hex(slot.chip->descriptors()) + "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, record.c_str(), &error)) {
        const std::string message = error != nullptr ? error->message : "unknown error";
        if (error != nullptr) g_error_free(error);
        throw std::runtime_error("cannot add the USB device: " + message);
    }
    slot.plugged = true;
    // Programs that watch for hotplug (a browser) learn of it as of a real one.
    umockdev_testbed_uevent(testbed_, slot.sysPath.c_str(), "add");
}

void UsbTestbed::removeDevice(Slot& slot) {
    if (!slot.plugged) return;
    umockdev_testbed_uevent(testbed_, slot.sysPath.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, slot.sysPath.c_str());
    slot.plugged = false;
}

UsbTestbed::Slot& UsbTestbed::slotOf(const Ft232rChip& chip) {
    for (auto& slot : slots_) {
        if (slot->chip.get() == &chip) return *slot;
    }
    throw std::logic_error("chip not plugged into this testbed");
}

std::size_t UsbTestbed::ioctlCount(const Ft232rChip& chip) {
    return slotOf(chip).handler->ioctlCount();
}

std::size_t UsbTestbed::heldUrbs(const Ft232rChip& chip) {
    return slotOf(chip).handler->heldUrbs();
}

void UsbTestbed::refuseOpen(const Ft232rChip& chip, int error) {
    SetNodeOpenError(slotOf(chip).devNode(), error);
}

void UsbTestbed::unplug(Ft232rChip& chip) {
    chip.setGone();
    removeDevice(slotOf(chip));
}

Ft232rChip& UsbTestbed::hotplug(const d2xx::eeprom::Image& image, int bus, int address) {
    Ft232rChip& chip = plug(image, bus, address);
    umockdev_testbed_uevent(testbed_, slotOf(chip).sysPath.c_str(), "add");
    return chip;
}

void UsbTestbed::hotunplug(Ft232rChip& chip) {
    // Announced while the device's record still says which it is.
    Slot& slot = slotOf(chip);
    if (slot.plugged) umockdev_testbed_uevent(testbed_, slot.sysPath.c_str(), "remove");
    unplug(chip);
}

void UsbTestbed::hotreplug(Ft232rChip& chip) {
    Slot& slot = slotOf(chip);
    chip.powerUp();
    addDevice(slot);
    umockdev_testbed_uevent(testbed_, slot.sysPath.c_str(), "add");
}

void UsbTestbed::replug(Ft232rChip& chip) {
    auto& slot = slotOf(chip);
    unplug(chip);
    chip.powerUp();
    // The ioctl handler stays attached to the node; only the device record
    // comes back.
    addDevice(slot);
}

}  // namespace usbemu
