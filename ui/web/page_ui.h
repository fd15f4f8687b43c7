// The page's side of what the workflow and the access unit report: modal
// boxes as <dialog>s the module awaits (Asyncify), the status text, the
// Upgrade button, the EEPROM progress bar, what the controller holds after
// an upgrade and what to do now. Everything goes to the page's glue
// (page.js, Module.thermaportPage).
#pragma once

#include <string>
#include <string_view>

#include "UserInterface.h"
#include "guidance.h"

namespace page {

class PageUi final : public workflow::UserInterface {
public:
    void SetPlatform(Platform platform) { platform_ = platform; }
    // An operation begins: no guidance shown, nothing said of the last one.
    void BeginOperation();

    // The information box: the application's title, no icon, OK.
    void ShowInformation(const std::string& message) override;
    void SetStatusText(const std::string& text) override;
    void SetUpgradeEnabled(bool enabled) override;
    void ShowGuidance(const workflow::Guidance& guidance) override;
    void ShowProgress(const workflow::UpgradeProgress& progress) override;
    void UpgradeEnded(const workflow::UpgradeResult& result) override;

private:
    Platform platform_ = Platform::Other;
};

// The access unit's error box: caption "Error", error icon, OK.
void ShowErrorBox(const std::string& message);

// The program's texts, for the page's heading, title and About section.
void ShowProgramTexts();

}  // namespace page
