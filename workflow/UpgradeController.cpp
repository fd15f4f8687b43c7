#include "UpgradeController.h"

#include <string>

#include "ControllerUpgrade.h"
#include "D2XXUnitnew.h"
#include "Guidance.h"
#include "bound_ui.h"
#include "thermaport_config.h"

namespace workflow {

const std::string ControllerSerialNumber = THERMAPORT_CONTROLLER_SERIAL;

namespace {

// The windows' and the page's road: the access unit, which shows its error
// box for every failing call; the controller found by its serial number.
class AccessUnitRoad final : public ControllerRoad {
public:
    Opening Open(std::optional<device::Failure>& failure) override {
        using namespace D2XXUnitnew;
        // The count's status is not tested: the stored count decides.
        GetFTDeviceCount();
        if (FTDeviceCount == 0) return Opening::NoDevice;
        const FT_STATUS status = Open_USB_Device_By_Serial_Number(ControllerSerialNumber);
        if (status == FT_OK) return Opening::Opened;
        failure = device::FailureOf(device::Call::OpenBySerialNumber, status);
        return Opening::Failed;
    }
    std::optional<device::Failure> Read(std::optional<d2xx::eeprom::Image>& image) override {
        image.reset();  // FT_EE_Read gives the record alone
        return failureOf(device::Call::ReadRecord, D2XXUnitnew::ReadControllerEEPROM());
    }
    std::optional<device::Failure> Program() override {
        return failureOf(device::Call::ProgramRecord, D2XXUnitnew::ProgramControllerEEPROM());
    }
    device::ControllerSession& Session() override { return D2XXUnitnew::Session(); }

private:
    static std::optional<device::Failure> failureOf(device::Call call, FT_STATUS status) {
        if (status == FT_OK) return std::nullopt;
        return device::FailureOf(call, status);
    }
};

}  // namespace

void UpgradeController() {
    UserInterface& ui = BoundUserInterface();
    UpgradeSteps steps;
    steps.progress = [&ui](const UpgradeProgress& progress) { ui.ShowProgress(progress); };
    steps.decided = [&ui](std::uint16_t productId, UpgradeDecision decision) {
        // Decimal, no leading zeros or grouping: 0xD4C0 shows as "54464",
        // 0x6001 as "24577". Not updated after programming.
        ui.SetStatusText(std::to_string(productId));
        if (decision != UpgradeDecision::Program) return true;
        ui.ShowInformation("Old USB Configuration found");
        // Asked to end while the box was up: the controller stays as read.
        return !ui.EndRequested();
    };
    AccessUnitRoad road;
    const UpgradeResult result = RunUpgrade(road, steps);

    switch (result.outcome) {
        case UpgradeOutcome::NoDevice:
            ui.ShowInformation("No Quorvex Controller Found");
            break;
        case UpgradeOutcome::NotOpened:
            // After the access unit's error box.
            ui.ShowInformation("Error Opening");
            break;
        case UpgradeOutcome::Upgraded:
            ui.ShowInformation("Upgraded");
            break;
        case UpgradeOutcome::NotNeeded:
            ui.ShowInformation("Upgrade not needed on this controller");
            break;
        case UpgradeOutcome::NotRecognised:
        case UpgradeOutcome::NotAController:
            // Includes a failed read that left the old id behind.
            ui.ShowInformation("USB device not recognized");
            break;
        case UpgradeOutcome::WriteFailed:  // the access unit's error box is the last word
        case UpgradeOutcome::Stopped:
        case UpgradeOutcome::WouldUpgrade:
            break;
    }
    ui.UpgradeEnded(result);
    ui.ShowGuidance(GuidanceFor(result));
}

}  // namespace workflow
