// The fault backend over a bench's backend, serving the driver core while
// it lives, for a fault table's faults in the driver (Where::Driver): a
// request stalled on its way, or met by the bench's unplug. Faults at the
// chip are the bench's own.
#pragma once

#include <functional>
#include <utility>

#include "driver_backend.h"
#include "driver_core.h"
#include "fault_kinds.h"
#include "faulty_backend.h"

namespace testsupport::faults {

class DriverFaults {
public:
    DriverFaults(d2xx::Backend& inner, std::function<void()> unplug) : faults_(inner) {
        faults_.onUnplug(std::move(unplug));
        serve();
    }
    ~DriverFaults() { d2xx::core::useBackend(nullptr); }
    DriverFaults(const DriverFaults&) = delete;
    DriverFaults& operator=(const DriverFaults&) = delete;

    void arm(const FaultAt& fault) {
        using d2xx::faults::FaultyBackend;
        faults_.failRequest(FaultyBackend::Request::Any, fault.request,
                            fault.fault == Fault::Unplug ? FaultyBackend::Fault::Unplug
                                                         : FaultyBackend::Fault::Stalled);
    }
    void clear() { faults_.clear(); }
    // Serve the driver core again, as at the start of a program: no handle
    // open.
    void serve() { d2xx::core::useBackend(&faults_); }

private:
    d2xx::faults::FaultyBackend faults_;
};

}  // namespace testsupport::faults
