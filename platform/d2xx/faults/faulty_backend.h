// A backend that wraps any other and makes what it does fail on purpose,
// for tests: the core talks to it as to any backend, it passes every call
// on, and a fault armed here takes the call instead (as flashrom's fault
// programmer wraps any programmer). What the wrapped backend does with a
// device that is gone or a request it stalls is its own, and met as it
// comes; this supplies the moment.
//
// (The entry points' own failures, a status queued for the next call, are
// the core's: entry_faults.h.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "driver_backend.h"

namespace d2xx::faults {

class FaultyBackend final : public Backend {
public:
    explicit FaultyBackend(Backend& inner) : inner_(inner) {}

    // The EEPROM's word requests, counted over every device opened through
    // this backend from the time a fault is armed.
    enum class Request { Read, Write, Any };
    enum class Fault {
        // Not passed on, and answered as a stalled request is: a read
        // FT_EEPROM_READ_FAILED, a write FT_EEPROM_WRITE_FAILED.
        Stalled,
        // The bench's unplug (onUnplug) runs, then the request goes on to
        // the wrapped backend, which meets a device that is gone.
        Unplug,
    };

    // Let `passBefore` requests of `kind` through, then the next meets
    // `fault`. Faults armed together count independently.
    void failRequest(Request kind, std::size_t passBefore, Fault fault);
    // How the bench pulls a device out, for Fault::Unplug.
    void onUnplug(std::function<void()> unplug) { unplug_ = std::move(unplug); }
    // The next enumerate, or open, answers `status` without asking the
    // wrapped backend (an open failing with FT_DEVICE_NOT_OPENED says
    // `refusal`).
    void failNextEnumerate(FT_STATUS status) { enumerateFailures_.push_back(status); }
    void failNextOpen(FT_STATUS status, Refusal refusal = {});
    // Disarm every fault.
    void clear();

    FT_STATUS enumerate(std::vector<FoundDevice>& out) override;
    FT_STATUS open(const FoundDevice& device, std::unique_ptr<OpenChip>& out,
                   Refusal& refusal) override;

    // The fault a request of `kind` meets now, if one is due; counts it.
    std::optional<Fault> meet(Request kind);
    // Whether a read fault is armed (reads then go one at a time, so that
    // each meets its own).
    bool readFaultArmed() const;
    void unplug() {
        if (unplug_) unplug_();
    }

private:
    struct Armed {
        Request kind;
        std::size_t passBefore;
        Fault fault;
    };

    Backend& inner_;
    std::vector<Armed> armed_;
    std::function<void()> unplug_;
    std::deque<FT_STATUS> enumerateFailures_;
    std::deque<std::pair<FT_STATUS, Refusal>> openFailures_;
};

}  // namespace d2xx::faults
