#include "faulty_backend.h"

#include <algorithm>
#include <string>
#include <utility>

#include "forwarding_port.h"

namespace d2xx::faults {
namespace {

using Request = FaultyBackend::Request;
using Fault = FaultyBackend::Fault;

// A port whose requests meet the faults armed on its backend first.
class FaultyPort final : public eeprom::ForwardingPort {
public:
    FaultyPort(std::unique_ptr<eeprom::WordPort> inner, FaultyBackend& faults)
        : ForwardingPort(std::move(inner)), faults_(faults) {}

    FT_STATUS readWord(std::uint16_t address, std::uint16_t& value) override {
        if (const auto fault = faults_.meet(Request::Read)) {
            if (*fault == Fault::Stalled) return FT_EEPROM_READ_FAILED;
            faults_.unplug();
        }
        return inner().readWord(address, value);
    }
    void readWords(std::uint16_t first, std::uint16_t count, const TakeWord& take) override {
        if (faults_.readFaultArmed()) {
            readWordsOneAtATime(first, count, take);
            return;
        }
        inner().readWords(first, count, take);
    }
    FT_STATUS writeWord(std::uint16_t address, std::uint16_t value) override {
        if (const auto fault = faults_.meet(Request::Write)) {
            if (*fault == Fault::Stalled) return FT_EEPROM_WRITE_FAILED;
            faults_.unplug();
        }
        return inner().writeWord(address, value);
    }

private:
    FaultyBackend& faults_;
};

class FaultyChip final : public OpenChip {
public:
    FaultyChip(std::unique_ptr<OpenChip> inner, FaultyBackend& faults)
        : inner_(std::move(inner)), faults_(faults) {}
    std::unique_ptr<eeprom::WordPort> port() override {
        return std::make_unique<FaultyPort>(inner_->port(), faults_);
    }
    FT_STATUS readStrings(std::string& description, std::string& serialNumber) override {
        return inner_->readStrings(description, serialNumber);
    }

private:
    std::unique_ptr<OpenChip> inner_;
    FaultyBackend& faults_;
};

bool counts(Request armed, Request kind) { return armed == Request::Any || armed == kind; }

}  // namespace

void FaultyBackend::failRequest(Request kind, std::size_t passBefore, Fault fault) {
    armed_.push_back({kind, passBefore, fault});
}

void FaultyBackend::failNextOpen(FT_STATUS status, Refusal refusal) {
    openFailures_.emplace_back(status, std::move(refusal));
}

void FaultyBackend::clear() {
    armed_.clear();
    enumerateFailures_.clear();
    openFailures_.clear();
}

std::optional<Fault> FaultyBackend::meet(Request kind) {
    std::optional<Fault> due;
    for (auto armed = armed_.begin(); armed != armed_.end();) {
        // Of two due at the same request, the one armed first takes it and
        // the other the next.
        const bool strikes = counts(armed->kind, kind) && armed->passBefore == 0 && !due;
        if (strikes) {
            due = armed->fault;
            armed = armed_.erase(armed);
            continue;
        }
        if (counts(armed->kind, kind) && armed->passBefore > 0) --armed->passBefore;
        ++armed;
    }
    return due;
}

bool FaultyBackend::readFaultArmed() const {
    return std::any_of(armed_.begin(), armed_.end(),
                       [](const Armed& armed) { return armed.kind != Request::Write; });
}

FT_STATUS FaultyBackend::enumerate(std::vector<FoundDevice>& out) {
    if (!enumerateFailures_.empty()) {
        const FT_STATUS status = enumerateFailures_.front();
        enumerateFailures_.pop_front();
        return status;
    }
    return inner_.enumerate(out);
}

FT_STATUS FaultyBackend::open(const FoundDevice& device, std::unique_ptr<OpenChip>& out,
                              Refusal& refusal) {
    if (!openFailures_.empty()) {
        auto [status, why] = std::move(openFailures_.front());
        openFailures_.pop_front();
        if (status == FT_DEVICE_NOT_OPENED) refusal = std::move(why);
        return status;
    }
    std::unique_ptr<OpenChip> chip;
    const FT_STATUS status = inner_.open(device, chip, refusal);
    if (status == FT_OK) out = std::make_unique<FaultyChip>(std::move(chip), *this);
    return status;
}

}  // namespace d2xx::faults
