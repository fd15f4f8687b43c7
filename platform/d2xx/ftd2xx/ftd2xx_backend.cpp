// The vendor's FTD2XX.DLL as a backend of the driver core: the library
// lists the devices its driver serves and opens one by its location; its
// word requests carry the EEPROM rules (ee_program.h), so its own
// FT_EE_Program, which writes the whole EEPROM in an order we cannot see
// with no way back from a cut cable, is never used.
#include "ftd2xx_backend.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "driver_backend.h"
#include "library_entry_points.h"
#include "library_word_port.h"

namespace d2xx::ftd2xx {
namespace {

// A number where the library takes it in a pointer argument.
void* asArgument(DWORD value) {
    return reinterpret_cast<void*>(
        static_cast<std::uintptr_t>(value));  // NOLINT(performance-no-int-to-ptr)
}

std::string text(const char* buffer, std::size_t size) {
    const auto* end = static_cast<const char*>(std::memchr(buffer, '\0', size));
    return std::string(buffer, end ? static_cast<std::size_t>(end - buffer) : size);
}

class LibraryChip final : public OpenChip {
public:
    explicit LibraryChip(FT_HANDLE device) : device_(device) {}
    ~LibraryChip() override { (void)Library_FT_Close(device_); }
    LibraryChip(const LibraryChip&) = delete;
    LibraryChip& operator=(const LibraryChip&) = delete;

    std::unique_ptr<eeprom::WordPort> port() override {
        return std::make_unique<LibraryWordPort>(device_);
    }

private:
    FT_HANDLE device_;
};

class LibraryBackend final : public Backend {
public:
    FT_STATUS enumerate(std::vector<FoundDevice>& out) override {
        DWORD count = 0;
        if (const FT_STATUS status = Library_FT_CreateDeviceInfoList(&count); status != FT_OK) {
            return status;
        }
        for (DWORD index = 0; index < count; ++index) {
            DWORD flags = 0;
            DWORD type = FT_DEVICE_UNKNOWN;
            DWORD id = 0;
            DWORD location = 0;
            char serial[FT_INFO_SERIAL_NUMBER_SIZE] = {};
            char description[FT_INFO_DESCRIPTION_SIZE] = {};
            FT_HANDLE open = nullptr;
            if (Library_FT_GetDeviceInfoDetail(index, &flags, &type, &id, &location, serial,
                                               description, &open) != FT_OK) {
                continue;  // gone since the list was made
            }
            FoundDevice device;
            // The library's location ids name ports; a device without one
            // cannot be opened by it anyway.
            device.key = location != 0 ? location : (std::uint64_t{1} << 32) | index;
            device.vendorId = static_cast<std::uint16_t>(id >> 16);
            device.productId = static_cast<std::uint16_t>(id & 0xFFFF);
            device.type = type;
            device.location = location;
            if ((flags & FT_FLAGS_OPENED) != 0) {
                // Open in another process: the library tells nothing more.
                device.refusal = Refusal{Refusal::Cause::Busy, "FT_FLAGS_OPENED"};
            } else {
                device.description = text(description, sizeof description);
                device.serialNumber = text(serial, sizeof serial);
            }
            out.push_back(std::move(device));
        }
        return FT_OK;
    }

    FT_STATUS open(const FoundDevice& device, std::unique_ptr<OpenChip>& out,
                   Refusal& refusal) override {
        if (device.location == 0) return FT_DEVICE_NOT_FOUND;
        FT_HANDLE handle = nullptr;
        const FT_STATUS status =
            Library_FT_OpenEx(asArgument(device.location), FT_OPEN_BY_LOCATION, &handle);
        if (status == FT_DEVICE_NOT_OPENED) {
            refusal = Refusal{Refusal::Cause::Busy, "FT_OpenEx"};
        }
        if (status != FT_OK) return status;
        out = std::make_unique<LibraryChip>(handle);
        return FT_OK;
    }
};

}  // namespace

Backend& backend() {
    static LibraryBackend instance;
    return instance;
}

}  // namespace d2xx::ftd2xx
