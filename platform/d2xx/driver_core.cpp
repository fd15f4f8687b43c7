#include "driver_core.h"

#include <algorithm>
#include <bitset>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core_state.h"
#include "ee_image.h"
#include "ee_program.h"
#include "forwarding_port.h"

// What the core does on a handle: the EEPROM's reads and writes through the
// rules (ee_program.h), with progress and the image a read took off the
// chip; and the rest of driver_core.h. Which device a call means is
// device_choice.cpp's; the entry points' arguments are entry_points.cpp's.

namespace d2xx::core {

State& state() {
    static State instance;
    return instance;
}

Backend& backend() { return state().backend != nullptr ? *state().backend : defaultBackend(); }

std::vector<eeprom::Image> copiesKept() {
    return state().copies != nullptr ? state().copies->kept() : std::vector<eeprom::Image>{};
}

std::optional<FT_STATUS> entered(EntryPoint entry) {
    const auto kind = static_cast<std::size_t>(entry);
    ++state().entryCalls[kind];
    auto& queue = state().entryFailures[kind];
    if (queue.empty()) return std::nullopt;
    const FT_STATUS status = queue.front();
    queue.pop_front();
    return status;
}

namespace {

// A word port that tells the progress listener of each request.
class CountingPort final : public eeprom::ForwardingPort {
public:
    CountingPort(eeprom::WordPort& inner, EepromProgress* progress, EepromProgress::Phase phase,
                 std::size_t total)
        : ForwardingPort(inner), progress_(progress), phase_(phase), total_(total) {
        if (progress_ != nullptr) progress_->eepromProgress(phase_, 0, total_);
    }
    ~CountingPort() override {
        if (progress_ != nullptr) progress_->eepromProgress(phase_, 0, 0);
    }
    CountingPort(const CountingPort&) = delete;
    CountingPort& operator=(const CountingPort&) = delete;

    FT_STATUS readWord(std::uint16_t address, std::uint16_t& value) override {
        return counted(inner().readWord(address, value));
    }
    void readWords(std::uint16_t first, std::uint16_t count, const TakeWord& take) override {
        inner().readWords(first, count, [&](const eeprom::WordRead& read) {
            counted(read.status);
            return take(read);
        });
    }
    FT_STATUS writeWord(std::uint16_t address, std::uint16_t value) override {
        return counted(inner().writeWord(address, value));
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

    EepromProgress* progress_;
    EepromProgress::Phase phase_;
    std::size_t total_;
    std::size_t done_ = 0;
};

// A word port that keeps the words of the last pass over the whole EEPROM
// that read every word: what a read took off the chip.
class ImageCapture final : public eeprom::ForwardingPort {
public:
    explicit ImageCapture(eeprom::WordPort& inner) : ForwardingPort(inner) {}
    FT_STATUS readWord(std::uint16_t address, std::uint16_t& value) override {
        const FT_STATUS status = inner().readWord(address, value);
        note({address, status, value});
        return status;
    }
    void readWords(std::uint16_t first, std::uint16_t count, const TakeWord& take) override {
        inner().readWords(first, count, [&](const eeprom::WordRead& read) {
            note(read);
            return take(read);
        });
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

    eeprom::Image image_{};
    std::bitset<eeprom::kWordCount> read_;
};

}  // namespace

FT_STATUS readRecord(FT_HANDLE value, PFT_PROGRAM_DATA pData,
                     std::optional<eeprom::Image>* onChip) {
    if (onChip != nullptr) onChip->reset();
    Handle* handle = findHandle(value);
    // Whatever fails, the handle no longer holds a read to program back.
    if (handle != nullptr) {
        handle->lastRead.reset();
        noteSeen(*handle);
    }
    if (const auto status = entered(EntryPoint::EE_Read)) return *status;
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

FT_STATUS programRecord(FT_HANDLE value, PFT_PROGRAM_DATA pData) {
    if (const auto status = entered(EntryPoint::EE_Program)) return *status;
    Handle* handle = findHandle(value);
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
    CountingPort counted(*port, state().progress, EepromProgress::Phase::Writing, planned);
    const FT_STATUS status =
        eeprom::programRecord(counted, *pData, handle->lastRead, state().copies);
    noteSeen(*handle);
    return status;
}

// The word offsets below are the FT232R's; another chip's EEPROM is not
// ours to read or write by them.
FT_STATUS readWord(FT_HANDLE value, DWORD wordOffset, WORD* out) {
    if (const auto status = entered(EntryPoint::ReadEE)) return *status;
    Handle* handle = findHandle(value);
    if (handle == nullptr) return FT_INVALID_HANDLE;
    if (out == nullptr || wordOffset >= eeprom::kWordCount) return FT_INVALID_PARAMETER;
    if (!handle->isFt232r) return FT_NOT_SUPPORTED;
    std::uint16_t word = 0;
    const FT_STATUS status =
        handle->chip->port()->readWord(static_cast<std::uint16_t>(wordOffset), word);
    if (status == FT_OK) *out = word;
    return status;
}

FT_STATUS writeWordLocked(FT_HANDLE value, DWORD wordOffset, WORD word) {
    if (const auto status = entered(EntryPoint::WriteEE)) return *status;
    Handle* handle = findHandle(value);
    if (handle == nullptr) return FT_INVALID_HANDLE;
    if (wordOffset >= eeprom::kWordCount) return FT_INVALID_PARAMETER;
    if (!handle->isFt232r) return FT_NOT_SUPPORTED;
    // The chip no longer holds what the handle last read.
    handle->lastRead.reset();
    noteSeen(*handle);
    return handle->chip->port()->writeWord(static_cast<std::uint16_t>(wordOffset), word);
}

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

void failNextCall(EntryPoint entry, FT_STATUS status) {
    std::lock_guard lock(state().mutex);
    state().entryFailures[static_cast<std::size_t>(entry)].push_back(status);
}

std::size_t callCount(EntryPoint entry) {
    std::lock_guard lock(state().mutex);
    return state().entryCalls[static_cast<std::size_t>(entry)];
}

void clearEntryFaults() {
    std::lock_guard lock(state().mutex);
    for (auto& queue : state().entryFailures) queue.clear();
    state().entryCalls.fill(0);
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
    return writeWordLocked(value, wordOffset, word);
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

void resetToStartUp() {
    std::lock_guard lock(state().mutex);
    state().handles.clear();
    state().infoList.clear();
    state().lastRefusal.reset();
    state().progress = nullptr;
    state().copies = nullptr;
    state().seen.clear();
}

}  // namespace d2xx::core
