// A umockdev testbed with emulated USB devices that the real libusb and
// libftdi enumerate and talk to. The process must run under umockdev's
// preload library (see usb_test_main.cpp); create the testbed before any
// libusb context, since libusb scans the bus when a context starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "ee_bytes.h"
#include "ft232r_chip.h"

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace usbemu {

class UsbTestbed {
public:
    UsbTestbed();
    ~UsbTestbed();
    UsbTestbed(const UsbTestbed&) = delete;
    UsbTestbed& operator=(const UsbTestbed&) = delete;

    // Plug in an FT232R whose EEPROM holds `image` at the given bus and
    // address, enumerating from its EEPROM or with the identity given. The
    // testbed owns the chip.
    Ft232rChip& plug(const d2xx::eeprom::Image& image, int bus, int address);
    Ft232rChip& plug(const d2xx::eeprom::Image& image, int bus, int address,
                     const Identity& identity);

    // A device of another maker: present on the bus, never opened.
    void plugOther(std::uint16_t vendorId, std::uint16_t productId, int bus, int address);

    // Pull the chip out: its node and sysfs entry disappear and every
    // request on a handle still open fails.
    void unplug(Ft232rChip& chip);

    // Unplug and plug the same chip in again at the same place: it
    // enumerates afresh from its EEPROM.
    void replug(Ft232rChip& chip);

    // The same, announced with a uevent as the kernel announces a device
    // coming or going, so that libusb's hotplug events report it.
    Ft232rChip& hotplug(const d2xx::eeprom::Image& image, int bus, int address);
    void hotunplug(Ft232rChip& chip);
    // Plug a chip pulled out with hotunplug() in again at its place.
    void hotreplug(Ft232rChip& chip);

    // Refuse opening the chip's device node with `error` (EACCES: no
    // permission; 0 allows it again).
    void refuseOpen(const Ft232rChip& chip, int error);

    // usbdevfs ioctls the chip's node has answered (each control transfer
    // is a submit and one or more reaps).
    std::size_t ioctlCount(const Ft232rChip& chip);
    // URBs on the chip's node that it never answered and that no program
    // has discarded or dropped (by closing its file) yet.
    std::size_t heldUrbs(const Ft232rChip& chip);

    // True when the process runs under umockdev's preload library.
    static bool inMockEnvironment();

private:
    struct Slot;  // one plugged device and its ioctl handler

    Ft232rChip& plugChip(const d2xx::eeprom::Image& image, int bus, int address,
                         const Identity* identity);
    void addDevice(Slot& slot);
    void removeDevice(Slot& slot);
    Slot& slotOf(const Ft232rChip& chip);

    UMockdevTestbed* testbed_ = nullptr;
    std::list<std::unique_ptr<Slot>> slots_;
};

}  // namespace usbemu
