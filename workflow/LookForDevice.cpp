#include "LookForDevice.h"

#include "D2XXUnitnew.h"
#include "bound_ui.h"

namespace workflow {

void LookForDevice() {
    using namespace D2XXUnitnew;
    UserInterface& ui = BoundUserInterface();

    // Neither status is tested: the stored count and text decide.
    GetFTDeviceCount();
    if (FTDeviceCount > 0) {
        GetFTDeviceDescription(0);
        ui.ShowInformation("Found Controller: " + FTDeviceText);
        ui.SetUpgradeEnabled(true);
    } else {
        ui.ShowInformation("No USB Controller found");
        ui.SetUpgradeEnabled(false);
    }
}

}  // namespace workflow
