#include "LookForDevice.h"

#include "D2XXUnitnew.h"
#include "Guidance.h"
#include "bound_ui.h"

namespace workflow {
namespace {

// After the search's boxes: the devices as the driver lists them, and
// which are ours. A listing that fails leaves the list empty.
void listAttached(SearchResult& result) {
    if (device::ListAttachedDevices(result.devices)) return;
    for (const auto& attached : result.devices) {
        if (KindOf(attached) == DeviceKind::Controller) ++result.controllers;
    }
}

}  // namespace

void LookForDevice() {
    using namespace D2XXUnitnew;
    UserInterface& ui = BoundUserInterface();
    SearchResult result;

    // Neither status is tested: the stored count and text decide.
    if (const FT_STATUS status = GetFTDeviceCount(); status != FT_OK) {
        result.countFailure = device::FailureOf(device::Call::GetFTDeviceCount, status);
    }
    result.count = FTDeviceCount;
    if (FTDeviceCount > 0) {
        if (const FT_STATUS status = GetFTDeviceDescription(0); status != FT_OK) {
            result.descriptionFailure =
                device::FailureOf(device::Call::GetFTDeviceDescription, status);
        }
        result.description = FTDeviceText;
        ui.ShowInformation("Found Controller: " + FTDeviceText);
        ui.SetUpgradeEnabled(true);
        listAttached(result);
    } else {
        ui.ShowInformation("No USB Controller found");
        ui.SetUpgradeEnabled(false);
    }
    ui.ShowGuidance(GuidanceFor(result));
}

}  // namespace workflow
