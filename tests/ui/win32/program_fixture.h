// Both windows as start-up creates them, on a pristine simulated bus and
// access unit, with every message box recorded and answered, the page load
// sent to a port nothing listens on and the browser replaced by a recorder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "D2XXUnitnew.h"
#include "Thermaport.h"
#include "Unit1.h"
#include "Unit2.h"
#include "loopback_http_server.h"
#include "recording_boxes.h"
#include "sim_bus.h"
#include "win32_probe.h"

namespace testing_support {

class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override {
        D2XXUnitnew::ResetForTests();
        d2xx::sim::reset();
    }
    void TearDown() override {
        program_.reset();
        D2XXUnitnew::ResetForTests();
        d2xx::sim::reset();
    }

    ui::FormServices QuietServices() {
        ui::FormServices services;
        services.pageScheme = "http://";
        services.makerHost = "127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort());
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
        program_.reset();
        program_ = std::make_unique<ui::ProgramForms>(services);
        ui::Form1->Show();
        win32_probe::Pump(30);
    }

    RecordingBoxes boxes;
    std::vector<std::string> opened;
    std::vector<const forms::Window*> owners;

private:
    std::unique_ptr<ui::ProgramForms> program_;
};

// Press a button as a mouse click does, and let the program answer.
inline void Press(const forms::Button* button) {
    SendMessageW(forms::win32::Handle(*button), BM_CLICK, 0, 0);
    win32_probe::Pump(0);
}

}  // namespace testing_support
