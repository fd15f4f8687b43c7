#include "guidance.h"

#include "UpgradeController.h"

namespace page {

using workflow::Advice;

std::string_view SectionFor(const workflow::Guidance& guidance, Platform platform) {
    switch (guidance.advice) {
        case Advice::NotPermitted:
        case Advice::Held:
            // A chip that already carries the generic id is served by the
            // system's driver, which is why the browser may not open it.
            if (guidance.refusal && guidance.refusal->productId == workflow::GenericProductId) {
                return "already-upgraded";
            }
            // Windows lets the browser open only devices served by WinUSB.
            if (platform == Platform::Windows) return "windows-driver";
            if (platform == Platform::Linux && guidance.advice == Advice::NotPermitted) {
                return "linux-access";
            }
            return "held";
        case Advice::NoDevice:
        case Advice::ChooserCancelled:
            // Chrome and Edge on Windows list only devices Windows has given
            // a driver, and most computers have none for the old
            // configuration: a chooser with nothing to choose is cancelled.
            if (platform == Platform::Windows) return "windows-no-device";
            return guidance.advice == Advice::NoDevice ? "no-device" : "chooser-cancelled";
        default:
            break;
    }
    return workflow::AdviceKey(guidance.advice);
}

}  // namespace page
