// Answers the usbdevfs ioctls that libusb issues on one emulated device
// node, on umockdev's worker thread, by handing control transfers to the
// chip. Control URBs complete at once and wait to be reaped by the file
// descriptor that submitted them, but for one the chip never answers: that
// one is held, as the kernel holds a URB the device has not finished, until
// the program discards it (then it completes as cancelled and is reaped),
// closes its file or ends (then it is dropped).
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "ft232r_chip.h"

typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace usbemu {

class UsbdevfsHandler {
public:
    explicit UsbdevfsHandler(Ft232rChip& chip);
    ~UsbdevfsHandler();
    UsbdevfsHandler(const UsbdevfsHandler&) = delete;
    UsbdevfsHandler& operator=(const UsbdevfsHandler&) = delete;

    // The umockdev handler object to attach to the device node.
    UMockdevIoctlBase* base() const { return base_; }

    // ioctls seen on this node, for the benchmark.
    std::size_t ioctlCount() const;
    // URBs submitted, never answered, and neither discarded nor dropped yet.
    std::size_t heldUrbs();

private:
    static int onIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, void* self);
    // Follow a client (an open file of the node) until it closes; drop
    // what the closed ones left.
    void track(UMockdevIoctlClient* client);
    void forgetClosedClients();
    bool handle(UMockdevIoctlClient* client);
    void submitUrb(UMockdevIoctlClient* client);
    void reapUrb(UMockdevIoctlClient* client);
    void discardUrb(UMockdevIoctlClient* client);
    void controlTransfer(UMockdevIoctlClient* client);
    void getDriver(UMockdevIoctlClient* client);
    void interfaceIoctl(UMockdevIoctlClient* client);

    Ft232rChip& chip_;
    UMockdevIoctlBase* base_ = nullptr;
    mutable std::mutex mutex_;
    // Completed URBs (their addresses in the client) per open file.
    std::map<UMockdevIoctlClient*, std::deque<unsigned long>> reapable_;
    // URBs the chip never answered, per open file.
    std::map<UMockdevIoctlClient*, std::vector<unsigned long>> held_;
    // The files seen open, each with a reference.
    std::vector<UMockdevIoctlClient*> clients_;
    std::size_t ioctls_ = 0;
};

}  // namespace usbemu
