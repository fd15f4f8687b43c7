// Both windows as start-up creates them, on a pristine simulated bus and
// access unit, with every message box recorded and answered, the page load
// sent to a port nothing listens on and the system browser replaced by a
// recorder. Each toolkit's tests name their own loopback server, which
// finds the closed port.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "D2XXUnitnew.h"
#include "Thermaport.h"
#include "Unit1.h"
#include "Unit2.h"
#include "recording_boxes.h"
#include "sim_bus.h"

namespace testing_support {

template <class LoopbackServer>
class ProgramFixtureOn : public ::testing::Test {
protected:
    void SetUp() override {
        D2XXUnitnew::ResetToStartUp();
        d2xx::sim::reset();
    }
    void TearDown() override {
        program_.reset();
        D2XXUnitnew::ResetToStartUp();
        d2xx::sim::reset();
    }

    ui::FormServices QuietServices() {
        ui::FormServices services;
        services.pageScheme = "http://";
        services.makerHost = "127.0.0.1:" + std::to_string(LoopbackServer::ClosedPort());
        services.openUrl = [this](const forms::Window& owner, const std::string& url) {
            opened.push_back(url);
            owners.push_back(&owner);
            return true;
        };
        return services;
    }

    // Start-up's windows, with the main window shown as the message loop
    // would show it.
    void Start() { Start(QuietServices()); }
    void Start(const ui::FormServices& services) {
        program_.reset();  // one program's windows at a time
        program_ = std::make_unique<ui::ProgramForms>(services);
        ui::Form1->Show();
        AfterShow();
    }

    // Where a toolkit shows windows only from its message loop, run it.
    virtual void AfterShow() {}

    RecordingBoxes boxes;
    // What the web-site button asked the browser for, and for which window.
    std::vector<std::string> opened;
    std::vector<const forms::Window*> owners;

private:
    std::unique_ptr<ui::ProgramForms> program_;
};

}  // namespace testing_support
