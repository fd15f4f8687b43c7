// Records what the user would see, in order: information boxes, error boxes,
// status text and the upgrade's enabled state, as one line each.
#pragma once

#include <string>
#include <vector>

#include "D2XXUnitnew.h"
#include "UserInterface.h"

namespace testsupport {

class RecordingUi final : public workflow::UserInterface {
public:
    RecordingUi() {
        workflow::BindUserInterface(this);
        D2XXUnitnew::SetErrorBox([this](const std::string& m) { seen.push_back("error: " + m); });
    }
    ~RecordingUi() override {
        workflow::BindUserInterface(nullptr);
        D2XXUnitnew::SetErrorBox(nullptr);
    }
    RecordingUi(const RecordingUi&) = delete;
    RecordingUi& operator=(const RecordingUi&) = delete;

    void ShowInformation(const std::string& m) override { seen.push_back("info: " + m); }
    void SetStatusText(const std::string& t) override { seen.push_back("status: " + t); }
    void SetUpgradeEnabled(bool e) override { seen.push_back(e ? "upgrade: on" : "upgrade: off"); }

    std::vector<std::string> seen;
};

}  // namespace testsupport
