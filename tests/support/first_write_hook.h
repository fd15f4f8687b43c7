// The simulated bus as a backend of the driver core, with a hook run as the
// first EEPROM write request goes out: in the middle of FT_EE_Program, for
// tests that make something happen to the program at that moment (a
// signal, the session ending). Serve the entry points from it with
// d2xx::core::useBackend.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver_backend.h"
#include "forwarding_port.h"
#include "sim_bus.h"

namespace testsupport {

class FirstWriteHook final : public d2xx::Backend {
public:
    explicit FirstWriteHook(std::function<void()> hook) : hook_(std::move(hook)) {}

    FT_STATUS enumerate(std::vector<d2xx::FoundDevice>& out) override {
        return d2xx::sim::backend().enumerate(out);
    }
    FT_STATUS open(const d2xx::FoundDevice& device, std::unique_ptr<d2xx::OpenChip>& out,
                   d2xx::Refusal& refusal) override {
        std::unique_ptr<d2xx::OpenChip> chip;
        const FT_STATUS status = d2xx::sim::backend().open(device, chip, refusal);
        if (status == FT_OK) out = std::make_unique<Chip>(std::move(chip), *this);
        return status;
    }

    // Whether the hook has run.
    bool ran() const { return ran_; }

private:
    class Port final : public d2xx::eeprom::ForwardingPort {
    public:
        Port(std::unique_ptr<d2xx::eeprom::WordPort> inner, FirstWriteHook& owner)
            : ForwardingPort(std::move(inner)), owner_(owner) {}
        FT_STATUS writeWord(std::uint16_t address, std::uint16_t value) override {
            if (!owner_.ran_) {
                owner_.ran_ = true;
                owner_.hook_();
            }
            return inner().writeWord(address, value);
        }

    private:
        FirstWriteHook& owner_;
    };

    class Chip final : public d2xx::OpenChip {
    public:
        Chip(std::unique_ptr<d2xx::OpenChip> inner, FirstWriteHook& owner)
            : inner_(std::move(inner)), owner_(owner) {}
        std::unique_ptr<d2xx::eeprom::WordPort> port() override {
            return std::make_unique<Port>(inner_->port(), owner_);
        }
        FT_STATUS readStrings(std::string& description, std::string& serialNumber) override {
            return inner_->readStrings(description, serialNumber);
        }

    private:
        std::unique_ptr<d2xx::OpenChip> inner_;
        FirstWriteHook& owner_;
    };

    std::function<void()> hook_;
    bool ran_ = false;
};

}  // namespace testsupport
