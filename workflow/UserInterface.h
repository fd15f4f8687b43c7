// What the workflows need of the user interface. The main window binds it;
// tests fake it.
#pragma once

#include <string>

#include "ControllerUpgrade.h"
#include "Guidance.h"

namespace workflow {

class UserInterface {
public:
    virtual ~UserInterface() = default;
    // A modal information box; returns when the user has dismissed it.
    virtual void ShowInformation(const std::string& message) = 0;
    // The status text (the main window's Label1).
    virtual void SetStatusText(const std::string& text) = 0;
    // Arm or disarm the upgrade (the main window's Upgrade button).
    virtual void SetUpgradeEnabled(bool enabled) = 0;
    // The program has been asked to end (forms::EndRequested): a workflow
    // that has not begun to change a controller does not begin.
    virtual bool EndRequested() const { return false; }
    // What to do next, after the operation's own boxes (Guidance.h), told
    // at the end of every operation; None when there is nothing to add.
    virtual void ShowGuidance(const Guidance& /*guidance*/) {}
    // How far an upgrade's EEPROM requests have come.
    virtual void ShowProgress(const UpgradeProgress& /*progress*/) {}
    // The upgrade's outcome, told at its end before the guidance.
    virtual void UpgradeEnded(const UpgradeResult& /*result*/) {}
};

// Bind the interface the workflows report through (not owned; may be null
// to unbind).
void BindUserInterface(UserInterface* ui);

}  // namespace workflow
