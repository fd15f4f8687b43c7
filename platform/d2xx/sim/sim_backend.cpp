// The simulated bus as a backend of the driver core: its chips enumerate
// from what they hold, open unless told to refuse, and move words through
// ChipPort with the faults the tests arm.
#include <memory>

#include "driver_backend.h"
#include "driver_core.h"
#include "sim_bus.h"
#include "sim_eeprom_port.h"
#include "sim_state.h"

namespace d2xx::sim {
namespace {

using detail::bus;

// An open chip. A chip of an earlier bus (before reset()) is gone for good.
class SimChip final : public OpenChip {
public:
    SimChip(ChipId chip, std::size_t generation) : chip_(chip), generation_(generation) {
        ++bus().openChips;
    }
    ~SimChip() override {
        if (generation_ == bus().generation) --bus().openChips;
    }
    SimChip(const SimChip&) = delete;
    SimChip& operator=(const SimChip&) = delete;

    std::unique_ptr<eeprom::WordPort> port() override {
        if (generation_ != bus().generation) return std::make_unique<detail::GonePort>();
        return std::make_unique<detail::ChipPort>(bus().chips[static_cast<std::size_t>(chip_)]);
    }

private:
    ChipId chip_;
    std::size_t generation_;
};

class SimBackend final : public Backend {
public:
    FT_STATUS enumerate(std::vector<FoundDevice>& out) override {
        for (const ChipId id : detail::attachedChips()) {
            const detail::Chip& chip = bus().chips[static_cast<std::size_t>(id)];
            FoundDevice device;
            device.key = static_cast<std::uint64_t>(id);
            device.vendorId = chip.enumeration.vendorId;
            device.productId = chip.enumeration.productId;
            device.type = deviceTypeOf(chip.enumeration.bcdDevice);
            device.location = chip.location;
            device.description = chip.enumeration.description;
            device.serialNumber = chip.enumeration.serialNumber;
            out.push_back(std::move(device));
        }
        return FT_OK;
    }

    FT_STATUS open(const FoundDevice& device, std::unique_ptr<OpenChip>& out,
                   Refusal& refusal) override {
        const auto id = static_cast<ChipId>(device.key);
        const auto index = static_cast<std::size_t>(id);
        if (index >= bus().chips.size() || !bus().chips[index].attached) {
            return FT_DEVICE_NOT_FOUND;
        }
        if (const auto& refused = bus().chips[index].refusal) {
            refusal = *refused;
            return FT_DEVICE_NOT_OPENED;
        }
        out = std::make_unique<SimChip>(id, bus().generation);
        return FT_OK;
    }
};

}  // namespace

Backend& backend() {
    static SimBackend instance;
    return instance;
}

}  // namespace d2xx::sim
