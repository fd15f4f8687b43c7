#include "usbdevfs_handler.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace usbemu {
namespace {

// USBEMU_TRACE=1 prints every ioctl the emulator sees.
bool tracing() {
    static const bool on = std::getenv("USBEMU_TRACE") != nullptr;
    return on;
}

void complete(UMockdevIoctlClient* client, long result, int error) {
    umockdev_ioctl_client_complete(client, result, error);
}

// Resolve `length` bytes the pointer at `offset` of `data` points to; the
// local copy is written back to the client when the ioctl completes.
UMockdevIoctlData* resolve(UMockdevIoctlData* data, std::size_t offset, std::size_t length) {
    GError* error = nullptr;
    UMockdevIoctlData* out = umockdev_ioctl_data_resolve(data, offset, length, &error);
    if (error != nullptr) {
        std::fprintf(stderr, "usbemu: cannot resolve ioctl data: %s\n", error->message);
        g_error_free(error);
    }
    return out;
}

ControlSetup setupFrom(const std::uint8_t* packet) {
    ControlSetup setup;
    setup.requestType = packet[0];
    setup.request = packet[1];
    setup.value = static_cast<std::uint16_t>(packet[2] | (packet[3] << 8));
    setup.index = static_cast<std::uint16_t>(packet[4] | (packet[5] << 8));
    setup.length = static_cast<std::uint16_t>(packet[6] | (packet[7] << 8));
    return setup;
}

}  // namespace

UsbdevfsHandler::UsbdevfsHandler(Ft232rChip& chip) : chip_(chip), base_(umockdev_ioctl_base_new()) {
    g_signal_connect(base_, "handle-ioctl", G_CALLBACK(&UsbdevfsHandler::onIoctl), this);
}

UsbdevfsHandler::~UsbdevfsHandler() {
    g_signal_handlers_disconnect_by_data(base_, this);
    for (UMockdevIoctlClient* client : clients_) g_object_unref(client);
    g_object_unref(base_);
}

std::size_t UsbdevfsHandler::ioctlCount() const {
    std::lock_guard lock(mutex_);
    return ioctls_;
}

std::size_t UsbdevfsHandler::heldUrbs() {
    forgetClosedClients();
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& [client, urbs] : held_) n += urbs.size();
    return n;
}

int UsbdevfsHandler::onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    return static_cast<UsbdevfsHandler*>(self)->handle(client) ? TRUE : FALSE;
}

// A file closed (or its process ended) takes its URBs with it, answered
// or not, as in the kernel's usbfs. umockdev sends no signal for it (its
// client-vanished is declared, never sent): a client whose connection has
// closed is let go the next time the handler is asked anything.
void UsbdevfsHandler::track(UMockdevIoctlClient* client) {
    std::lock_guard lock(mutex_);
    if (std::find(clients_.begin(), clients_.end(), client) != clients_.end()) return;
    g_object_ref(client);
    clients_.push_back(client);
}

void UsbdevfsHandler::forgetClosedClients() {
    std::vector<UMockdevIoctlClient*> closed;
    {
        std::lock_guard lock(mutex_);
        for (auto at = clients_.begin(); at != clients_.end();) {
            if (umockdev_ioctl_client_get_connected(*at)) {
                ++at;
                continue;
            }
            reapable_.erase(*at);
            held_.erase(*at);
            closed.push_back(*at);
            at = clients_.erase(at);
        }
    }
    for (UMockdevIoctlClient* client : closed) g_object_unref(client);
}

bool UsbdevfsHandler::handle(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    {
        std::lock_guard lock(mutex_);
        ++ioctls_;
    }
    if (tracing()) std::fprintf(stderr, "usbemu: ioctl 0x%lx\n", request);
    forgetClosedClients();
    track(client);

    // An unplugged device answers nothing.
    if (chip_.gone()) {
        complete(client, -1, ENODEV);
        return true;
    }
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* caps = resolve(arg, 0, sizeof(std::uint32_t));
            if (caps == nullptr) return false;
            const std::uint32_t value = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                        USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                        USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
            std::memcpy(caps->data, &value, sizeof value);
            g_object_unref(caps);
            complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_CLAIMINTERFACE:
            chip_.noteUsbfsRequest("claim");
            // The kernel refuses a claim while its own driver holds the
            // interface, and when another program has claimed it.
            if (chip_.claimInterface()) {
                complete(client, 0, 0);
            } else {
                complete(client, -1, EBUSY);
            }
            return true;
        case USBDEVFS_DISCONNECT_CLAIM:
            chip_.noteUsbfsRequest("disconnect and claim");
            chip_.disconnectKernelDriver();
            complete(client, 0, 0);
            return true;
        case USBDEVFS_RELEASEINTERFACE:
            chip_.noteUsbfsRequest("release");
            complete(client, 0, 0);
            return true;
        case USBDEVFS_RESET:
            chip_.noteUsbfsRequest("reset");
            complete(client, 0, 0);
            return true;
        case USBDEVFS_SETCONFIGURATION:
            chip_.noteUsbfsRequest("set configuration");
            complete(client, 0, 0);
            return true;
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_RESETEP:
        case USBDEVFS_CLEAR_HALT:
            complete(client, 0, 0);
            return true;
        case USBDEVFS_GETDRIVER:
            getDriver(client);
            return true;
        case USBDEVFS_IOCTL:
            interfaceIoctl(client);
            return true;
        case USBDEVFS_DISCARDURB:
            discardUrb(client);
            return true;
        case USBDEVFS_SUBMITURB:
            submitUrb(client);
            return true;
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            reapUrb(client);
            return true;
        case USBDEVFS_CONTROL:
            controlTransfer(client);
            return true;
        default:
            if (tracing()) std::fprintf(stderr, "usbemu: unhandled ioctl 0x%lx\n", request);
            return false;
    }
}

void UsbdevfsHandler::getDriver(UMockdevIoctlClient* client) {
    UMockdevIoctlData* data =
        resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(usbdevfs_getdriver));
    if (data == nullptr) {
        complete(client, -1, EFAULT);
        return;
    }
    auto* request = reinterpret_cast<usbdevfs_getdriver*>(data->data);
    const std::string driver = chip_.kernelDriver();
    const bool bound = request->interface == 0 && !driver.empty();
    if (bound) {
        std::memset(request->driver, 0, sizeof request->driver);
        std::memcpy(request->driver, driver.data(),
                    std::min(driver.size(), sizeof request->driver - 1));
    }
    g_object_unref(data);
    if (bound) {
        complete(client, 0, 0);
    } else {
        complete(client, -1, ENODATA);
    }
}

void UsbdevfsHandler::interfaceIoctl(UMockdevIoctlClient* client) {
    UMockdevIoctlData* data =
        resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(usbdevfs_ioctl));
    if (data == nullptr) {
        complete(client, -1, EFAULT);
        return;
    }
    const auto code = static_cast<unsigned long>(
        static_cast<unsigned int>(reinterpret_cast<usbdevfs_ioctl*>(data->data)->ioctl_code));
    g_object_unref(data);
    if (code == USBDEVFS_DISCONNECT) {
        chip_.noteUsbfsRequest("disconnect");
        if (chip_.disconnectKernelDriver()) {
            complete(client, 0, 0);
        } else {
            complete(client, -1, ENODATA);
        }
    } else if (code == USBDEVFS_CONNECT) {
        chip_.noteUsbfsRequest("connect");
        chip_.connectKernelDriver();
        complete(client, 0, 0);
    } else {
        complete(client, -1, ENOTTY);
    }
}

void UsbdevfsHandler::submitUrb(UMockdevIoctlClient* client) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    UMockdevIoctlData* urbData = resolve(arg, 0, sizeof(usbdevfs_urb));
    if (urbData == nullptr) {
        complete(client, -1, EFAULT);
        return;
    }
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
    if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < 8) {
        // The chip's bulk endpoints carry serial data, which nothing here uses.
        g_object_unref(urbData);
        complete(client, -1, EINVAL);
        return;
    }
    UMockdevIoctlData* buffer = resolve(urbData, offsetof(usbdevfs_urb, buffer),
                                        static_cast<std::size_t>(urb->buffer_length));
    if (buffer == nullptr) {
        g_object_unref(urbData);
        complete(client, -1, EFAULT);
        return;
    }
    const ControlSetup setup = setupFrom(buffer->data);
    const std::size_t room = static_cast<std::size_t>(urb->buffer_length) - 8;
    const std::size_t dataLength = std::min<std::size_t>(setup.length, room);
    const ControlReply reply = chip_.control(setup, {buffer->data + 8, dataLength});
    if (tracing()) {
        std::fprintf(stderr, "usbemu:   control %02x %02x value %04x index %04x length %u\n",
                     setup.requestType, setup.request, setup.value, setup.index, setup.length);
    }
    if (reply.kind == ControlReply::Kind::Gone) {
        g_object_unref(buffer);
        g_object_unref(urbData);
        complete(client, -1, ENODEV);
        return;
    }
    if (reply.kind == ControlReply::Kind::Silent) {
        // Submitted, and left unfinished until the program gives up on it.
        {
            std::lock_guard lock(mutex_);
            held_[client].push_back(urbData->client_addr);
        }
        g_object_unref(buffer);
        g_object_unref(urbData);
        complete(client, 0, 0);
        return;
    }
    if (reply.kind == ControlReply::Kind::Stall) {
        urb->status = -EPIPE;
        urb->actual_length = 0;
    } else {
        const bool in = (setup.requestType & 0x80) != 0;
        const std::size_t length = in ? std::min(reply.data.size(), dataLength) : dataLength;
        if (in) std::memcpy(buffer->data + 8, reply.data.data(), length);
        urb->status = 0;
        urb->actual_length = static_cast<int>(length);
    }
    {
        std::lock_guard lock(mutex_);
        reapable_[client].push_back(urbData->client_addr);
    }
    g_object_unref(buffer);
    g_object_unref(urbData);
    complete(client, 0, 0);
}

void UsbdevfsHandler::reapUrb(UMockdevIoctlClient* client) {
    unsigned long urbAddress = 0;
    {
        std::lock_guard lock(mutex_);
        auto queue = reapable_.find(client);
        if (queue == reapable_.end() || queue->second.empty()) {
            complete(client, -1, EAGAIN);
            return;
        }
        urbAddress = queue->second.front();
        queue->second.pop_front();
    }
    // The argument points at the caller's URB pointer: hand back the address
    // of the URB it submitted.
    UMockdevIoctlData* slot = resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(void*));
    if (slot == nullptr) {
        complete(client, -1, EFAULT);
        return;
    }
    std::memcpy(slot->data, &urbAddress, sizeof urbAddress);
    g_object_unref(slot);
    complete(client, 0, 0);
}

// The argument is the address of the URB to cancel. A URB the chip has
// answered is not found (EINVAL), as in the kernel once it has completed;
// a held one completes as unlinked (ECONNRESET) and waits to be reaped.
void UsbdevfsHandler::discardUrb(UMockdevIoctlClient* client) {
    chip_.noteUsbfsRequest("discard");
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    unsigned long urbAddress = 0;
    std::memcpy(&urbAddress, arg->data, sizeof urbAddress);
    bool held = false;
    {
        std::lock_guard lock(mutex_);
        if (auto urbs = held_.find(client); urbs != held_.end()) {
            auto& list = urbs->second;
            if (auto at = std::find(list.begin(), list.end(), urbAddress); at != list.end()) {
                list.erase(at);
                held = true;
            }
        }
    }
    if (!held) {
        complete(client, -1, EINVAL);
        return;
    }
    UMockdevIoctlData* urbData = resolve(arg, 0, sizeof(usbdevfs_urb));
    if (urbData == nullptr) {
        complete(client, -1, EFAULT);
        return;
    }
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
    urb->status = -ECONNRESET;
    urb->actual_length = 0;
    g_object_unref(urbData);
    {
        std::lock_guard lock(mutex_);
        reapable_[client].push_back(urbAddress);
    }
    complete(client, 0, 0);
}

void UsbdevfsHandler::controlTransfer(UMockdevIoctlClient* client) {
    UMockdevIoctlData* ctrlData =
        resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(usbdevfs_ctrltransfer));
    if (ctrlData == nullptr) {
        complete(client, -1, EFAULT);
        return;
    }
    auto* ctrl = reinterpret_cast<usbdevfs_ctrltransfer*>(ctrlData->data);
    ControlSetup setup;
    setup.requestType = ctrl->bRequestType;
    setup.request = ctrl->bRequest;
    setup.value = ctrl->wValue;
    setup.index = ctrl->wIndex;
    setup.length = ctrl->wLength;
    UMockdevIoctlData* buffer =
        setup.length > 0 ? resolve(ctrlData, offsetof(usbdevfs_ctrltransfer, data), setup.length)
                         : nullptr;
    const std::span<const std::uint8_t> out =
        buffer != nullptr ? std::span<const std::uint8_t>(buffer->data, setup.length)
                          : std::span<const std::uint8_t>();
    const ControlReply reply = chip_.control(setup, out);
    long result = -1;
    int error = 0;
    switch (reply.kind) {
        case ControlReply::Kind::Gone:
            error = ENODEV;
            break;
        case ControlReply::Kind::Stall:
            error = EPIPE;
            break;
        case ControlReply::Kind::Silent:
            // The kernel waits out the caller's timeout first; the worker
            // thread, which answers every node, must not.
            error = ETIMEDOUT;
            break;
        case ControlReply::Kind::Done:
            if ((setup.requestType & 0x80) != 0 && buffer != nullptr) {
                const std::size_t n = std::min<std::size_t>(reply.data.size(), setup.length);
                std::memcpy(buffer->data, reply.data.data(), n);
                result = static_cast<long>(n);
            } else {
                result = setup.length;
            }
            break;
    }
    if (buffer != nullptr) g_object_unref(buffer);
    g_object_unref(ctrlData);
    complete(client, result, error);
}

}  // namespace usbemu
