// The interface the workflows report through, as bound by the window.
#pragma once

#include <cstdio>
#include <string>

#include "UserInterface.h"

namespace workflow {

// Until a window binds one, messages go to standard output, so a workflow
// run without a window still says what happened.
class NullUserInterface final : public UserInterface {
public:
    // stdio, not iostream: the page carries no stream or locale code.
    void ShowInformation(const std::string& message) override {
        std::fputs(message.c_str(), stdout);
        std::fputc('\n', stdout);
    }
    void SetStatusText(const std::string&) override {}
    void SetUpgradeEnabled(bool) override {}
};

UserInterface& BoundUserInterface();

}  // namespace workflow
