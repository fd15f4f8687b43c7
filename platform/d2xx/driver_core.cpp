#include "driver_core.h"

#include <algorithm>
#include <bitset>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ee_image.h"
#include "ee_program.h"
#include "ft232r.h"
#include "list_request.h"

namespace d2xx::core {
namespace {

struct Handle {
    std::unique_ptr<OpenChip> chip;
    std::uint64_t key = 0;
    bool isFt232r = false;
    // As the device enumerated when it was opened.
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    DWORD location = 0;
    // The last good FT_EE_Read: the only base FT_EE_Program accepts.
    std::optional<eeprom::GoodRead> lastRead;
};

// What a good read or a verified program left in a device's EEPROM.
struct SeenEeprom {
    std::uint16_t enumeratedProductId = 0;  // as the device enumerated at the time
    bool stillOld = false;                  // it holds the old product id (or an upgrade cut short)
};

// An entry of the device information list.
struct InfoEntry {
    FoundDevice device;
    DWORD flags = 0;
    std::string description;
    std::string serialNumber;
};

struct State {
    std::mutex mutex;
    Backend* backend = nullptr;  // null: defaultBackend()
    // Handles are numbered, never reused (not even after resetForTests), so
    // a closed handle cannot alias a newer one.
    std::map<std::uintptr_t, Handle> handles;
    std::uintptr_t nextHandle = 0x10;
    std::vector<InfoEntry> infoList;
    std::optional<DeviceRefusal> lastRefusal;
    bool openingForOpenEx = false;  // refusals now are lastRefusal()'s
    EepromProgress* progress = nullptr;
    eeprom::WriteCopies* copies = nullptr;
    // What this driver last found in a device's EEPROM, by device key: for
    // as long as the device enumerates as it did then. A controller keeps
    // enumerating with the ids it had until it is plugged in again, so only
    // this tells one upgraded in this run from one still old.
    std::map<std::uint64_t, SeenEeprom> seen;
};

State& state() {
    static State instance;
    return instance;
}

Backend& backend() { return state().backend != nullptr ? *state().backend : defaultBackend(); }

std::vector<eeprom::Image> copiesKept() {
    return state().copies != nullptr ? state().copies->kept() : std::vector<eeprom::Image>{};
}

bool isFt232r(const FoundDevice& device) { return device.type == FT_DEVICE_232R; }

bool couldBeController(const FoundDevice& device) {
    return ft232r::couldBeController(device.vendorId, device.productId, isFt232r(device));
}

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

// Whether the device's EEPROM still holds the old product id: as this
// driver last saw it, or, unseen, as the device enumerates.
bool stillOld(const FoundDevice& device) {
    const auto& seen = state().seen;
    if (const auto found = seen.find(device.key); found != seen.end()) {
        return found->second.stillOld;
    }
    return device.productId == ft232r::kOldProductId;
}

// Remember what the handle's last good read (or verified program) found,
// or, with none, that nothing is known of the chip any more.
void noteSeen(const Handle& handle) {
    if (!handle.lastRead) {
        state().seen.erase(handle.key);
        return;
    }
    state().seen[handle.key] = {handle.productId,
                                handle.lastRead->decoded.data.ProductId == ft232r::kOldProductId};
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

std::optional<FT_STATUS> injected(EntryPoint entry) { return backend().injectedFailure(entry); }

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

// The device's two strings: as enumerated, or read from the device, on our
// own handle if one is open on it, else opened for the purpose.
struct Strings {
    std::string description;
    std::string serialNumber;
};
FT_STATUS stringsOf(const FoundDevice& device, Strings& out, OpenChip* chip = nullptr,
                    Refusal* why = nullptr) {
    if (device.description && device.serialNumber) {
        out = {*device.description, *device.serialNumber};
        return FT_OK;
    }
    std::unique_ptr<OpenChip> opened;
    if (chip == nullptr) {
        if (Handle* handle = handleOn(device.key)) {
            chip = handle->chip.get();
        } else {
            if (const FT_STATUS status = openChip(device, opened, why); status != FT_OK) {
                return status;
            }
            chip = opened.get();
        }
    }
    return chip->readStrings(out.description, out.serialNumber);
}

const std::string& stringFor(const Strings& strings, DWORD openFlag) {
    return openFlag == FT_OPEN_BY_SERIAL_NUMBER ? strings.serialNumber : strings.description;
}

// A word port that tells the progress listener of each request.
class CountingPort final : public eeprom::WordPort {
public:
    CountingPort(eeprom::WordPort& inner, EepromProgress* progress, EepromProgress::Phase phase,
                 std::size_t total)
        : inner_(inner), progress_(progress), phase_(phase), total_(total) {
        if (progress_ != nullptr) progress_->eepromProgress(phase_, 0, total_);
    }
    ~CountingPort() override {
        if (progress_ != nullptr) progress_->eepromProgress(phase_, 0, 0);
    }
    CountingPort(const CountingPort&) = delete;
    CountingPort& operator=(const CountingPort&) = delete;

    FT_STATUS readWord(std::uint16_t address, std::uint16_t& value) override {
        return counted(inner_.readWord(address, value));
    }
    void readWords(std::uint16_t first, std::uint16_t count, const TakeWord& take) override {
        inner_.readWords(first, count, [&](const eeprom::WordRead& read) {
            counted(read.status);
            return take(read);
        });
    }
    FT_STATUS writeWord(std::uint16_t address, std::uint16_t value) override {
        return counted(inner_.writeWord(address, value));
    }
    FT_STATUS readLatencyTimer(std::uint8_t& milliseconds) override {
        return inner_.readLatencyTimer(milliseconds);
    }
    FT_STATUS writeLatencyTimer(std::uint8_t milliseconds) override {
        return inner_.writeLatencyTimer(milliseconds);
    }

private:
    FT_STATUS counted(FT_STATUS status) {
        if (progress_ != nullptr) {
            // Retries and undoing may send more requests than planned.
            done_ = std::min(done_ + 1, total_);
            progress_->eepromProgress(phase_, done_, total_);
        }
        return status;
    }

    eeprom::WordPort& inner_;
    EepromProgress* progress_;
    EepromProgress::Phase phase_;
    std::size_t total_;
    std::size_t done_ = 0;
};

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

// A device that reports the string an open asks for.
struct Match {
    const FoundDevice* device = nullptr;
    std::unique_ptr<OpenChip> chip;  // where it had to be opened to tell its strings
    bool held = false;               // we hold a handle on it already
};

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
        if (Handle* open = handleOn(device.key)) {
            if (stringsOf(device, strings, open->chip.get()) == FT_OK &&
                stringFor(strings, flag) == wanted) {
                matches.push_back({&device, nullptr, true});
            }
            continue;
        }
        // Known without opening, or read from the device.
        std::unique_ptr<OpenChip> chip;
        FT_STATUS status = FT_OK;
        if (device.description && device.serialNumber) {
            strings = {*device.description, *device.serialNumber};
        } else {
            status = openChip(device, chip);
            if (status == FT_OK)
                status = chip->readStrings(strings.description, strings.serialNumber);
        }
        if (status == FT_DEVICE_NOT_OPENED && couldBeController(device)) refused = true;
        if (status != FT_OK) continue;
        if (stringFor(strings, flag) == wanted) {
            matches.push_back({&device, std::move(chip), false});
        } else if (strings.serialNumber.empty() && couldBeController(device)) {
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

// A word port that keeps the words of the last pass over the whole EEPROM
// that read every word: what a read took off the chip.
class ImageCapture final : public eeprom::WordPort {
public:
    explicit ImageCapture(eeprom::WordPort& inner) : inner_(inner) {}
    FT_STATUS readWord(std::uint16_t address, std::uint16_t& value) override {
        const FT_STATUS status = inner_.readWord(address, value);
        note({address, status, value});
        return status;
    }
    void readWords(std::uint16_t first, std::uint16_t count, const TakeWord& take) override {
        inner_.readWords(first, count, [&](const eeprom::WordRead& read) {
            note(read);
            return take(read);
        });
    }
    FT_STATUS writeWord(std::uint16_t address, std::uint16_t value) override {
        return inner_.writeWord(address, value);
    }
    std::optional<eeprom::Image> whole() const {
        return read_.all() ? std::optional<eeprom::Image>(image_) : std::nullopt;
    }

private:
    void note(const eeprom::WordRead& read) {
        if (read.address == 0) read_.reset();  // a pass begins
        if (read.status == FT_OK && read.address < eeprom::kWordCount) {
            eeprom::setWord(image_, read.address, read.value);
            read_.set(read.address);
        }
    }

    eeprom::WordPort& inner_;
    eeprom::Image image_{};
    std::bitset<eeprom::kWordCount> read_;
};

// FT_EE_Read's work, and with `onChip` the image the read took off the chip.
FT_STATUS readRecord(FT_HANDLE value, PFT_PROGRAM_DATA pData,
                     std::optional<eeprom::Image>* onChip) {
    if (onChip != nullptr) onChip->reset();
    Handle* handle = findHandle(value);
    // Whatever fails, the handle no longer holds a read to program back.
    if (handle != nullptr) {
        handle->lastRead.reset();
        noteSeen(*handle);
    }
    if (const auto status = injected(EntryPoint::EE_Read)) return *status;
    if (handle == nullptr) return FT_INVALID_HANDLE;
    if (!eeprom::hasValidHeader(pData)) return FT_INVALID_PARAMETER;
    // The image layout we decode and patch is the FT232R's; another chip's
    // EEPROM read that way is no good read.
    if (!handle->isFt232r) return FT_NOT_SUPPORTED;
    const auto port = handle->chip->port();
    CountingPort counted(*port, state().progress, EepromProgress::Phase::Reading,
                         eeprom::kWordCount);
    ImageCapture captured(counted);
    const FT_STATUS status = eeprom::readRecord(captured, *pData, handle->lastRead, copiesKept());
    noteSeen(*handle);
    if (onChip != nullptr) {
        // A good read knows what the chip holds; a read that did not decode
        // still took the words off it, when it got them all.
        *onChip = handle->lastRead ? std::optional<eeprom::Image>(handle->lastRead->onChip)
                                   : captured.whole();
    }
    return status;
}

void copyInfoString(const std::string& text, void* buffer, std::size_t size) {
    if (buffer == nullptr) return;
    const std::size_t n = std::min(text.size(), size - 1);
    auto* out = static_cast<char*>(buffer);
    std::copy_n(text.data(), n, out);
    out[n] = '\0';
}

}  // namespace

void useBackend(Backend* chosen) {
    std::lock_guard lock(state().mutex);
    state().handles.clear();
    state().infoList.clear();
    state().seen.clear();
    state().backend = chosen;
}

std::optional<DeviceRefusal> lastRefusal() {
    std::lock_guard lock(state().mutex);
    return state().lastRefusal;
}

std::optional<Refusal> listedRefusal(DWORD index) {
    std::lock_guard lock(state().mutex);
    const auto& list = state().infoList;
    if (index >= list.size() || (list[index].flags & FT_FLAGS_OPENED) == 0) return std::nullopt;
    return list[index].device.refusal;
}

void setEepromProgress(EepromProgress* progress) {
    std::lock_guard lock(state().mutex);
    state().progress = progress;
}

void setWriteCopies(eeprom::WriteCopies* copies) {
    std::lock_guard lock(state().mutex);
    state().copies = copies;
}

std::vector<eeprom::Image> keptCopies() {
    std::lock_guard lock(state().mutex);
    return copiesKept();
}

FT_STATUS writeWord(FT_HANDLE value, DWORD wordOffset, WORD word) {
    std::lock_guard lock(state().mutex);
    if (const auto status = injected(EntryPoint::WriteEE)) return *status;
    Handle* handle = findHandle(value);
    if (handle == nullptr) return FT_INVALID_HANDLE;
    if (wordOffset >= eeprom::kWordCount) return FT_INVALID_PARAMETER;
    // The chip no longer holds what the handle last read.
    handle->lastRead.reset();
    noteSeen(*handle);
    return handle->chip->port()->writeWord(static_cast<std::uint16_t>(wordOffset), word);
}

FT_STATUS readRecordAndImage(FT_HANDLE handle, PFT_PROGRAM_DATA record,
                             std::optional<eeprom::Image>& onChip) {
    std::lock_guard lock(state().mutex);
    return readRecord(handle, record, &onChip);
}

std::optional<OpenedDevice> openedDevice(FT_HANDLE value) {
    std::lock_guard lock(state().mutex);
    const Handle* handle = findHandle(value);
    if (handle == nullptr) return std::nullopt;
    return OpenedDevice{handle->vendorId, handle->productId, handle->isFt232r, handle->location};
}

std::size_t openHandleCount() {
    std::lock_guard lock(state().mutex);
    return state().handles.size();
}

void resetForTests() {
    std::lock_guard lock(state().mutex);
    state().handles.clear();
    state().infoList.clear();
    state().lastRefusal.reset();
    state().progress = nullptr;
    state().copies = nullptr;
    state().seen.clear();
}

}  // namespace d2xx::core

using d2xx::EntryPoint;
namespace core = d2xx::core;
namespace eeprom = d2xx::eeprom;

extern "C" {

FT_STATUS FT_API FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) {
    std::lock_guard lock(core::state().mutex);
    if (const auto status = core::injected(EntryPoint::ListDevices)) return *status;
    d2xx::ListRequest request;
    if (const FT_STATUS status = d2xx::parseListRequest(pArg1, pArg2, Flags, request);
        status != FT_OK) {
        return status;
    }
    std::vector<d2xx::FoundDevice> devices;
    if (const FT_STATUS status = core::listed(devices); status != FT_OK) return status;
    if (request.countOnly) {
        *static_cast<DWORD*>(pArg1) = static_cast<DWORD>(devices.size());
        return FT_OK;
    }
    if (request.index >= devices.size()) return FT_DEVICE_NOT_FOUND;
    const d2xx::FoundDevice& device = devices[request.index];
    if (request.openFlag == FT_OPEN_BY_LOCATION) {
        *static_cast<DWORD*>(pArg2) = device.location;
        return FT_OK;
    }
    core::Strings strings;
    if (const FT_STATUS status = core::stringsOf(device, strings); status != FT_OK) return status;
    d2xx::copyListString(core::stringFor(strings, request.openFlag), pArg2);
    return FT_OK;
}

FT_STATUS FT_API FT_CreateDeviceInfoList(DWORD* lpdwNumDevs) {
    std::lock_guard lock(core::state().mutex);
    if (const auto status = core::injected(EntryPoint::CreateDeviceInfoList)) return *status;
    if (lpdwNumDevs == nullptr) return FT_INVALID_PARAMETER;
    auto& list = core::state().infoList;
    list.clear();
    std::vector<d2xx::FoundDevice> devices;
    if (const FT_STATUS status = core::listed(devices); status != FT_OK) return status;
    for (d2xx::FoundDevice& device : devices) {
        core::InfoEntry entry;
        // Only a device that could be a controller is opened: to learn
        // whether the system lets us, and its strings where the backend
        // could not tell them. Another keeps what it told unopened.
        core::Strings strings;
        if (core::couldBeController(device)) {
            core::Handle* open = core::handleOn(device.key);
            std::unique_ptr<d2xx::OpenChip> chip;
            d2xx::Refusal refusal;
            FT_STATUS status = FT_OK;
            if (open == nullptr) {
                status = core::openChip(device, chip, &refusal);
                if (status == FT_DEVICE_NOT_OPENED) device.refusal = refusal;
            }
            if (status == FT_OK) {
                (void)core::stringsOf(device, strings, open ? open->chip.get() : chip.get());
            } else if (device.description && device.serialNumber) {
                strings = {*device.description, *device.serialNumber};
            }
        } else {
            strings = {device.description.value_or(""), device.serialNumber.value_or("")};
        }
        if (device.refusal) entry.flags |= FT_FLAGS_OPENED;
        entry.description = strings.description;
        entry.serialNumber = strings.serialNumber;
        entry.device = std::move(device);
        entry.device.token.reset();  // the list outlives this call; the backend's look does not
        list.push_back(std::move(entry));
    }
    *lpdwNumDevs = static_cast<DWORD>(list.size());
    return FT_OK;
}

FT_STATUS FT_API FT_GetDeviceInfoDetail(DWORD dwIndex, DWORD* lpdwFlags, DWORD* lpdwType,
                                        DWORD* lpdwID, DWORD* lpdwLocId, void* lpSerialNumber,
                                        void* lpDescription, FT_HANDLE* pftHandle) {
    std::lock_guard lock(core::state().mutex);
    const auto& list = core::state().infoList;
    if (dwIndex >= list.size()) return FT_DEVICE_NOT_FOUND;
    const core::InfoEntry& entry = list[dwIndex];
    if (lpdwFlags != nullptr) *lpdwFlags = entry.flags;
    if (lpdwType != nullptr) *lpdwType = entry.device.type;
    if (lpdwID != nullptr) {
        *lpdwID = (static_cast<DWORD>(entry.device.vendorId) << 16) | entry.device.productId;
    }
    if (lpdwLocId != nullptr) *lpdwLocId = entry.device.location;
    core::copyInfoString(entry.serialNumber, lpSerialNumber, FT_INFO_SERIAL_NUMBER_SIZE);
    core::copyInfoString(entry.description, lpDescription, FT_INFO_DESCRIPTION_SIZE);
    if (pftHandle != nullptr) {
        *pftHandle = nullptr;
        for (const auto& [value, handle] : core::state().handles) {
            if (handle.key == entry.device.key) {
                *pftHandle =
                    reinterpret_cast<FT_HANDLE>(value);  // NOLINT(performance-no-int-to-ptr)
            }
        }
    }
    return FT_OK;
}

FT_STATUS FT_API FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    std::lock_guard lock(core::state().mutex);
    core::state().lastRefusal.reset();
    if (const auto status = core::injected(EntryPoint::OpenEx)) return *status;
    d2xx::OpenRequest request;
    if (const FT_STATUS status = d2xx::parseOpenRequest(pArg1, Flags, pHandle, request);
        status != FT_OK) {
        return status;
    }
    core::state().openingForOpenEx = true;
    const FT_STATUS status = Flags == FT_OPEN_BY_LOCATION
                                 ? core::openByLocation(request.location, pHandle)
                                 : core::openByString(Flags, request.text, pHandle);
    core::state().openingForOpenEx = false;
    return status;
}

FT_STATUS FT_API FT_Close(FT_HANDLE ftHandle) {
    std::lock_guard lock(core::state().mutex);
    if (const auto status = core::injected(EntryPoint::Close)) return *status;
    auto& handles = core::state().handles;
    const auto found = handles.find(reinterpret_cast<std::uintptr_t>(ftHandle));
    if (found == handles.end()) return FT_INVALID_HANDLE;
    // Closing an unplugged chip's handle cannot fail; the handle is gone.
    handles.erase(found);
    return FT_OK;
}

FT_STATUS FT_API FT_EE_Read(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData) {
    std::lock_guard lock(core::state().mutex);
    return core::readRecord(ftHandle, pData, nullptr);
}

FT_STATUS FT_API FT_EE_Program(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData) {
    std::lock_guard lock(core::state().mutex);
    if (const auto status = core::injected(EntryPoint::EE_Program)) return *status;
    core::Handle* handle = core::findHandle(ftHandle);
    if (handle == nullptr) return FT_INVALID_HANDLE;
    if (pData == nullptr) return FT_INVALID_PARAMETER;
    std::size_t planned = 0;
    if (handle->lastRead) {
        eeprom::Image target{};
        if (eeprom::encodePatch(handle->lastRead->image, handle->lastRead->decoded, *pData,
                                target) == FT_OK) {
            planned = eeprom::plannedRequests(handle->lastRead->onChip, target);
        }
    }
    const auto port = handle->chip->port();
    core::CountingPort counted(*port, core::state().progress, core::EepromProgress::Phase::Writing,
                               planned);
    const FT_STATUS status =
        eeprom::programRecord(counted, *pData, handle->lastRead, core::state().copies);
    core::noteSeen(*handle);
    return status;
}

FT_STATUS FT_API FT_ReadEE(FT_HANDLE ftHandle, DWORD dwWordOffset, WORD* lpwValue) {
    std::lock_guard lock(core::state().mutex);
    if (const auto status = core::injected(EntryPoint::ReadEE)) return *status;
    core::Handle* handle = core::findHandle(ftHandle);
    if (handle == nullptr) return FT_INVALID_HANDLE;
    if (lpwValue == nullptr || dwWordOffset >= eeprom::kWordCount) return FT_INVALID_PARAMETER;
    // The word offsets are the FT232R's; another chip's EEPROM is not ours
    // to interpret.
    if (!handle->isFt232r) return FT_NOT_SUPPORTED;
    std::uint16_t value = 0;
    const FT_STATUS status =
        handle->chip->port()->readWord(static_cast<std::uint16_t>(dwWordOffset), value);
    if (status == FT_OK) *lpwValue = value;
    return status;
}

FT_STATUS FT_API FT_GetLatencyTimer(FT_HANDLE ftHandle, UCHAR* pucTimer) {
    std::lock_guard lock(core::state().mutex);
    core::Handle* handle = core::findHandle(ftHandle);
    if (handle == nullptr) return FT_INVALID_HANDLE;
    if (pucTimer == nullptr) return FT_INVALID_PARAMETER;
    std::uint8_t milliseconds = 0;
    const FT_STATUS status = handle->chip->port()->readLatencyTimer(milliseconds);
    if (status == FT_OK) *pucTimer = milliseconds;
    return status;
}

FT_STATUS FT_API FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucTimer) {
    std::lock_guard lock(core::state().mutex);
    core::Handle* handle = core::findHandle(ftHandle);
    if (handle == nullptr) return FT_INVALID_HANDLE;
    return handle->chip->port()->writeLatencyTimer(ucTimer);
}

}  // extern "C"
