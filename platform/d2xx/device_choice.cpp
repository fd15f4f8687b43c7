// Which device a call means (driver_core.h says what each open means): the
// handles, the listing, and an open by location, serial number or
// description.
#include <algorithm>
#include <utility>

#include "core_state.h"
#include "ee_program.h"
#include "ft232r.h"

namespace d2xx::core {
namespace {

// Where a device stands in the list: FT232Rs with the old ids first (the
// controllers an upgrade is for), then the other devices that could be
// controllers, then every other.
int listRank(const FoundDevice& device) {
    if (!couldBeController(device)) return 2;
    return device.productId == ft232r::kOldProductId ? 0 : 1;
}

// Forget what was seen in devices that are gone or enumerate afresh.
void forgetChanged(const std::vector<FoundDevice>& devices) {
    auto& seen = state().seen;
    for (auto entry = seen.begin(); entry != seen.end();) {
        const auto same = std::find_if(devices.begin(), devices.end(), [&](const FoundDevice& d) {
            return d.key == entry->first && d.productId == entry->second.enumeratedProductId;
        });
        entry = same == devices.end() ? seen.erase(entry) : std::next(entry);
    }
}

// Whether the device's EEPROM still holds the old product id: as this
// driver last saw it, or, unseen, as the device enumerates.
bool stillOld(const FoundDevice& device) {
    const auto& seen = state().seen;
    if (const auto found = seen.find(device.key); found != seen.end()) {
        return found->second.stillOld;
    }
    return device.productId == ft232r::kOldProductId;
}

FT_HANDLE grant(const FoundDevice& device, std::unique_ptr<OpenChip> chip) {
    Handle handle;
    handle.chip = std::move(chip);
    handle.key = device.key;
    handle.isFt232r = isFt232r(device);
    handle.vendorId = device.vendorId;
    handle.productId = device.productId;
    handle.location = device.location;
    const std::uintptr_t value = state().nextHandle++;
    state().handles.emplace(value, std::move(handle));
    return reinterpret_cast<FT_HANDLE>(value);  // NOLINT(performance-no-int-to-ptr)
}

// Open `device`. A refusal is kept for lastRefusal() while an FT_OpenEx
// runs, and always handed to `why` when given.
FT_STATUS openChip(const FoundDevice& device, std::unique_ptr<OpenChip>& chip,
                   Refusal* why = nullptr) {
    Refusal refusal;
    FT_STATUS status = FT_DEVICE_NOT_OPENED;
    if (device.refusal) {
        refusal = *device.refusal;
    } else {
        status = backend().open(device, chip, refusal);
    }
    if (status == FT_DEVICE_NOT_OPENED) {
        if (why != nullptr) *why = refusal;
        // The refusal worth telling is of a device that could be the one asked for.
        if (state().openingForOpenEx && (!state().lastRefusal || couldBeController(device))) {
            state().lastRefusal = DeviceRefusal{std::move(refusal), device.vendorId,
                                                device.productId, device.location};
        }
    }
    return status;
}

// The strings the device told when it enumerated, if it told both.
std::optional<Strings> enumeratedStrings(const FoundDevice& device) {
    if (!device.description || !device.serialNumber) return std::nullopt;
    return Strings{*device.description, *device.serialNumber};
}

// The device's two strings: as enumerated, else read from the device
// through `chip`, or our own handle on it, or else opened for the purpose
// (and then kept in `opened`, when given).
FT_STATUS readStringsOf(const FoundDevice& device, Strings& out, OpenChip* chip,
                        std::unique_ptr<OpenChip>* opened) {
    if (auto known = enumeratedStrings(device)) {
        out = std::move(*known);
        return FT_OK;
    }
    std::unique_ptr<OpenChip> ours;
    if (chip == nullptr) {
        if (Handle* handle = handleOn(device.key)) {
            chip = handle->chip.get();
        } else {
            if (const FT_STATUS status = openChip(device, ours); status != FT_OK) return status;
            chip = ours.get();
        }
    }
    const FT_STATUS status = chip->readStrings(out.description, out.serialNumber);
    if (opened != nullptr) *opened = std::move(ours);
    return status;
}

// A device that reports the string an open asks for.
struct Match {
    const FoundDevice* device = nullptr;
    std::unique_ptr<OpenChip> chip;  // where it had to be opened to tell its strings
    bool held = false;               // we hold a handle on it already
};

}  // namespace

bool isFt232r(const FoundDevice& device) { return device.type == FT_DEVICE_232R; }

bool couldBeController(const FoundDevice& device) {
    return ft232r::couldBeController(device.vendorId, device.productId, isFt232r(device));
}

Handle* findHandle(FT_HANDLE value) {
    auto& handles = state().handles;
    const auto found = handles.find(reinterpret_cast<std::uintptr_t>(value));
    return found == handles.end() ? nullptr : &found->second;
}

Handle* handleOn(std::uint64_t key) {
    for (auto& [value, handle] : state().handles) {
        if (handle.key == key) return &handle;
    }
    return nullptr;
}

FT_HANDLE handleValueOn(std::uint64_t key) {
    for (const auto& [value, handle] : state().handles) {
        if (handle.key == key) return reinterpret_cast<FT_HANDLE>(value);  // NOLINT
    }
    return nullptr;
}

// The backend's devices in list order (listRank), each group in the
// backend's order: a program that looks at the first device finds a
// controller if one is plugged in, an old one if there is one.
FT_STATUS listed(std::vector<FoundDevice>& devices) {
    devices.clear();
    if (const FT_STATUS status = backend().enumerate(devices); status != FT_OK) return status;
    std::stable_sort(
        devices.begin(), devices.end(),
        [](const FoundDevice& a, const FoundDevice& b) { return listRank(a) < listRank(b); });
    forgetChanged(devices);
    return FT_OK;
}

void noteSeen(const Handle& handle) {
    if (!handle.lastRead) {
        state().seen.erase(handle.key);
        return;
    }
    state().seen[handle.key] = {handle.productId,
                                handle.lastRead->decoded.data.ProductId == ft232r::kOldProductId};
}

FT_STATUS stringsOf(const FoundDevice& device, Strings& out) {
    return readStringsOf(device, out, nullptr, nullptr);
}

const std::string& stringFor(const Strings& strings, DWORD openFlag) {
    return openFlag == FT_OPEN_BY_SERIAL_NUMBER ? strings.serialNumber : strings.description;
}

FT_STATUS openByLocation(DWORD location, FT_HANDLE* pHandle) {
    // 0 is no place: no device is opened by it, whatever a backend lists.
    if (location == 0) return FT_DEVICE_NOT_FOUND;
    std::vector<FoundDevice> devices;
    if (const FT_STATUS status = listed(devices); status != FT_OK) return status;
    for (const FoundDevice& device : devices) {
        if (device.location != location) continue;
        if (handleOn(device.key) != nullptr) return FT_DEVICE_NOT_OPENED;
        std::unique_ptr<OpenChip> chip;
        if (const FT_STATUS status = openChip(device, chip); status != FT_OK) return status;
        *pHandle = grant(device, std::move(chip));
        return FT_OK;
    }
    return FT_DEVICE_NOT_FOUND;
}

FT_STATUS openByString(DWORD flag, const std::string& wanted, FT_HANDLE* pHandle) {
    std::vector<FoundDevice> devices;
    if (const FT_STATUS status = listed(devices); status != FT_OK) return status;

    // A controller refused could be the one asked for: then the answer is
    // "cannot open", not "not there".
    bool refused = false;
    std::vector<Match> matches;
    // FT232Rs that report no serial number, for the look for an upgrade cut
    // short below; kept open where they had to be opened to learn that.
    std::vector<std::pair<const FoundDevice*, std::unique_ptr<OpenChip>>> withoutSerial;
    for (const FoundDevice& device : devices) {
        Strings strings;
        std::unique_ptr<OpenChip> chip;
        const bool held = handleOn(device.key) != nullptr;
        const FT_STATUS status = readStringsOf(device, strings, nullptr, &chip);
        if (status == FT_DEVICE_NOT_OPENED && couldBeController(device)) refused = true;
        if (status != FT_OK) continue;
        if (stringFor(strings, flag) == wanted) {
            matches.push_back({&device, std::move(chip), held});
        } else if (!held && strings.serialNumber.empty() && couldBeController(device)) {
            withoutSerial.emplace_back(&device, std::move(chip));
        }
    }

    // Open a match: FT_OK, or nothing to try the next one.
    const auto openMatch = [&](Match& match) -> std::optional<FT_STATUS> {
        if (match.held) return FT_DEVICE_NOT_OPENED;  // one handle per device
        FT_STATUS status = FT_OK;
        if (!match.chip) status = openChip(*match.device, match.chip);
        if (status == FT_OK) {
            *pHandle = grant(*match.device, std::move(match.chip));
            return FT_OK;
        }
        if (status == FT_DEVICE_NOT_OPENED) refused = true;
        return std::nullopt;
    };
    const bool bySerial = flag == FT_OPEN_BY_SERIAL_NUMBER && !wanted.empty();

    // Every controller carries the same serial number. Of those that report
    // it, the open means the first whose EEPROM still holds the old id, so
    // that each Upgrade takes the next controller that needs it.
    if (bySerial) {
        for (Match& match : matches) {
            if (!stillOld(*match.device)) continue;
            if (const auto status = openMatch(match)) return *status;
        }
    }

    // A controller whose upgrade was cut short between its two writes has a
    // wrong checksum, so it enumerates with the chip's built-in defaults and
    // without its serial number. Its EEPROM still names it: read (reads
    // only) the devices that could be controllers and report no serial
    // number. It needs the upgrade, so it comes before an upgraded one.
    if (bySerial) {
        for (auto& [device, chip] : withoutSerial) {
            if (!chip) {
                const FT_STATUS status = openChip(*device, chip);
                if (status == FT_DEVICE_NOT_OPENED) refused = true;
                if (status != FT_OK) continue;
            }
            if (eeprom::holdsInterruptedUpgradeOf(*chip->port(), wanted, copiesKept())) {
                *pHandle = grant(*device, std::move(chip));
                return FT_OK;
            }
        }
    }

    // Then the first that reports it.
    for (Match& match : matches) {
        if (bySerial && stillOld(*match.device)) continue;  // tried above
        if (const auto status = openMatch(match)) return *status;
    }
    return refused ? FT_DEVICE_NOT_OPENED : FT_DEVICE_NOT_FOUND;
}

FT_STATUS makeInfoList() {
    auto& list = state().infoList;
    list.clear();
    std::vector<FoundDevice> devices;
    if (const FT_STATUS status = listed(devices); status != FT_OK) return status;
    for (FoundDevice& device : devices) {
        InfoEntry entry;
        // Only a device that could be a controller is opened: to learn
        // whether the system lets us, and its strings where the backend
        // could not tell them. Another keeps what it told unopened.
        if (couldBeController(device)) {
            Handle* open = handleOn(device.key);
            std::unique_ptr<OpenChip> chip;
            Refusal refusal;
            FT_STATUS status = FT_OK;
            if (open == nullptr) {
                status = openChip(device, chip, &refusal);
                if (status == FT_DEVICE_NOT_OPENED) device.refusal = refusal;
            }
            if (status == FT_OK) {
                (void)readStringsOf(device, entry.strings, open ? open->chip.get() : chip.get(),
                                    nullptr);
            } else if (auto known = enumeratedStrings(device)) {
                entry.strings = std::move(*known);
            }
        } else {
            entry.strings = {device.description.value_or(""), device.serialNumber.value_or("")};
        }
        if (device.refusal) entry.flags |= FT_FLAGS_OPENED;
        entry.device = std::move(device);
        entry.device.token.reset();  // the list outlives this call; the backend's look does not
        list.push_back(std::move(entry));
    }
    return FT_OK;
}

}  // namespace d2xx::core
