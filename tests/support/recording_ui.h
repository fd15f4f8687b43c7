// Records what the user would see, in order: information boxes, error boxes,
// status text and the upgrade's enabled state, as one line each; and apart,
// what the operations said to do next.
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
    // What to do next comes after what is seen above; kept apart, by key.
    void ShowGuidance(const workflow::Guidance& g) override {
        if (g.advice != workflow::Advice::None) guidance.push_back(workflow::AdviceKey(g.advice));
    }

    std::vector<std::string> seen;
    std::vector<std::string> guidance;
};

}  // namespace testsupport
