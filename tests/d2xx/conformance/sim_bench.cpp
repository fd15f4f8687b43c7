// The simulated bus as the conformance suite's bench; also the chips behind
// the stand-in vendor library (fake_vendor_library.cpp).
#include "bench.h"
#include "sim_bus.h"

namespace conformance {
namespace {

namespace sim = d2xx::sim;

class SimBench final : public Bench {
public:
    SimBench() { sim::reset(); }
    ~SimBench() override { sim::reset(); }

    ChipId plug(const d2xx::eeprom::Image& image) override { return sim::attach(image); }
    ChipId plugOther(const OtherDevice& other) override {
        d2xx::eeprom::Image blank;
        blank.fill(0xFF);
        return sim::attach(blank, {other.description, other.serialNumber, other.vendorId,
                                   other.productId, other.bcdDevice});
    }
    void refuseOpen(ChipId chip) override {
        sim::refuseOpen(chip, d2xx::Refusal{d2xx::Refusal::Cause::Denied, "refused by the test"});
    }
    void unplug(ChipId chip) override { sim::detach(chip); }
    d2xx::eeprom::Image eeprom(ChipId chip) override { return sim::image(chip); }
    std::size_t eepromRequests(ChipId chip) override {
        return sim::requestCount(chip, sim::Request::Any);
    }
    void stallWrite(ChipId chip, std::size_t passBefore) override {
        sim::failRequests(chip, sim::Request::EepromWrite, passBefore, sim::Fault::Stalled);
    }
    // The simulated bus, or the stand-in vendor library's backend over it.
    d2xx::Backend& backend() override { return d2xx::defaultBackend(); }
    DWORD location(ChipId chip) override { return sim::location(chip); }
};

}  // namespace

std::unique_ptr<Bench> MakeBench() { return std::make_unique<SimBench>(); }

}  // namespace conformance
