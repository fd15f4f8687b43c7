#include "webusb_driver.h"

#include <memory>
#include <string>
#include <vector>

#include "ft232r.h"
#include "string_descriptor.h"
#include "webusb_eeprom.h"
#include "webusb_status.h"

namespace d2xx::webusb {
namespace {

// A device's string as the driver's 8-bit text; empty when it has none, as
// the other backends report it.
std::string driverText(const std::optional<std::u16string>& text) {
    return text ? usb::descriptorTextToCp1252(*text) : std::string();
}

class WebUsbChip final : public OpenChip {
public:
    WebUsbChip(BrowserUsb& usb, int id) : usb_(usb), id_(id) {}
    // Closing an unplugged device cannot fail: the handle is gone either way.
    ~WebUsbChip() override { (void)usb_.close(id_); }
    WebUsbChip(const WebUsbChip&) = delete;
    WebUsbChip& operator=(const WebUsbChip&) = delete;

    std::unique_ptr<eeprom::WordPort> port() override {
        return std::make_unique<EepromPort>(usb_, id_);
    }

private:
    BrowserUsb& usb_;
    int id_;
};

}  // namespace

FT_STATUS WebUsbBackend::enumerate(std::vector<FoundDevice>& out) {
    if (!usb_.available()) return FT_NOT_SUPPORTED;
    std::vector<DeviceInfo> devices;
    if (const Answer answer = usb_.grantedDevices(ft232r::kVendorId, devices);
        answer != Answer::Ok) {
        return statusFromAnswer(answer);
    }
    for (const DeviceInfo& info : devices) {
        if (chosen_ && info.id != *chosen_) continue;
        FoundDevice device;
        device.key = static_cast<std::uint64_t>(info.id);
        device.vendorId = info.vendorId;
        device.productId = info.productId;
        device.type = deviceTypeOf(info.bcdDevice);
        device.description = driverText(info.productName);
        device.serialNumber = driverText(info.serialNumber);
        out.push_back(std::move(device));
    }
    return FT_OK;
}

FT_STATUS WebUsbBackend::open(const FoundDevice& device, std::unique_ptr<OpenChip>& out,
                              Refusal& refusal) {
    const int id = static_cast<int>(device.key);
    const Answer answer = usb_.open(id);
    const FT_STATUS status = statusFromAnswer(answer, Operation::Open);
    if (status == FT_DEVICE_NOT_OPENED) {
        // The browser says SecurityError when the system keeps the device
        // from it (no driver a browser may use, or no permission), and
        // NetworkError when another program or driver holds it.
        refusal.cause = answer == Answer::AccessDenied    ? Refusal::Cause::Denied
                        : answer == Answer::TransferError ? Refusal::Cause::Busy
                                                          : Refusal::Cause::Other;
        refusal.detail = std::string(answerName(answer));
    }
    if (status != FT_OK) return status;
    out = std::make_unique<WebUsbChip>(usb_, id);
    return FT_OK;
}

}  // namespace d2xx::webusb
