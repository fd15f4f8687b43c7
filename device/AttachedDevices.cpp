#include "AttachedDevices.h"

#include "D2XXUnitnew.h"
#include "driver_core.h"
#include "list_request.h"

namespace device {
namespace {

std::string text(const char* buffer, std::size_t size) {
    return D2XXUnitnew::FromAnsi(d2xx::boundedText(buffer, size));
}

}  // namespace

std::optional<Failure> ListAttachedDevices(std::vector<AttachedDevice>& out) {
    out.clear();
    DWORD count = 0;
    if (const FT_STATUS status = FT_CreateDeviceInfoList(&count); status != FT_OK) {
        return FailureOf(Call::CreateDeviceInfoList, status);
    }
    for (DWORD i = 0; i < count; ++i) {
        DWORD flags = 0;
        DWORD id = 0;
        AttachedDevice device;
        char serial[FT_INFO_SERIAL_NUMBER_SIZE] = {};
        char description[FT_INFO_DESCRIPTION_SIZE] = {};
        if (const FT_STATUS status = FT_GetDeviceInfoDetail(
                i, &flags, &device.type, &id, &device.location, serial, description, nullptr);
            status != FT_OK) {
            out.clear();
            return FailureOf(Call::GetDeviceInfoDetail, status);
        }
        device.vendorId = static_cast<std::uint16_t>(id >> 16);
        device.productId = static_cast<std::uint16_t>(id & 0xFFFF);
        if ((flags & FT_FLAGS_OPENED) != 0) {
            device.refusal = d2xx::core::listedRefusal(i).value_or(
                d2xx::Refusal{d2xx::Refusal::Cause::Busy, "FT_FLAGS_OPENED"});
        }
        device.serialNumber = text(serial, sizeof serial);
        device.description = text(description, sizeof description);
        out.push_back(std::move(device));
    }
    return std::nullopt;
}

}  // namespace device
