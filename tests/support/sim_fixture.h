// A pristine simulated bus and access unit for each test, with the user's
// view recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "D2XXUnitnew.h"
#include "recording_ui.h"
#include "sim_bus.h"

namespace testsupport {

class SimFixture : public ::testing::Test {
protected:
    using Seen = std::vector<std::string>;
    void SetUp() override {
        D2XXUnitnew::ResetToStartUp();
        d2xx::sim::reset();
        ui = std::make_unique<RecordingUi>();
    }
    void TearDown() override {
        ui.reset();
        D2XXUnitnew::ResetToStartUp();
        d2xx::sim::reset();
    }
    Seen TakeSeen() { return std::exchange(ui->seen, {}); }
    Seen TakeGuidance() { return std::exchange(ui->guidance, {}); }
    std::unique_ptr<RecordingUi> ui;
};

}  // namespace testsupport
