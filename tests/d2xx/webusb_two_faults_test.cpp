// The two-fault table (fault_table.h) over the WebUSB backend on the
// scripted browser: the page's reads sent together count and meet
// faults request by request, as the chip receives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "chip_images.h"
#include "driver_core.h"
#include "driver_faults.h"
#include "driver_upgrade.h"
#include "ee_program.h"
#include "fault_table.h"
#include "scripted_browser.h"
#include "webusb_driver.h"

namespace {

namespace eeprom = d2xx::eeprom;
namespace webusb = d2xx::webusb;
using testsupport::FakeDevice;
using testsupport::ScriptedBrowser;
using testsupport::faults::ChipSetting;
using testsupport::faults::FaultAt;
using testsupport::faults::Rig;

class WebUsbRig final : public Rig {
public:
    ~WebUsbRig() override { d2xx::core::setWriteCopies(nullptr); }

    void plug(const eeprom::Image& image, const ChipSetting& setting) override {
        closeHandles();
        driver_.clear();
        copies_.clear();
        d2xx::core::setWriteCopies(&copies_);
        browser_.devices.clear();
        device_ = &browser_.plug(image, u"USB Temperature Controller", u"Q1000001");
        device_->chip.setModel(setting.model, setting.powerUpLatch);
    }
    void arm(const FaultAt& fault) override {
        if (fault.where == testsupport::faults::Where::Driver) {
            driver_.arm(fault);
            return;
        }
        device_->chip.setTearPattern(fault.tear);
        device_->chip.failRequests(d2xx::sim::Request::Any, fault.request, fault.fault);
    }
    std::vector<testsupport::faults::FaultKind> kinds() const override {
        return testsupport::faults::KindsThroughTheDriver();
    }
    bool copyKept() override {
        const auto kept = copies_.kept();
        return std::find(kept.begin(), kept.end(), testsupport::ControllerImage(0x6001)) !=
               kept.end();
    }
    void clearFaults() override {
        device_->chip.clearFaults();
        driver_.clear();
    }
    FT_STATUS upgrade() override {
        return testsupport::UpgradeThrough(testsupport::LinkedDriver());
    }
    std::size_t requests() override { return device_->chip.requests(d2xx::sim::Request::Any); }
    eeprom::Image image() override { return device_->eeprom(); }
    bool unplugged() override { return device_->gone; }
    // Plugged in again, the chip enumerates from its EEPROM: with a wrong
    // checksum, as the FT232R's 0403:6001 without a serial number.
    void replug() override {
        closeHandles();
        device_->gone = false;
        device_->opened = false;
        device_->chip.powerUp();
        eeprom::Decoded decoded;
        if (eeprom::decode(device_->eeprom(), decoded) == FT_OK) {
            device_->info.productId = decoded.data.ProductId;
            device_->info.serialNumber = u"Q1000001";
        } else {
            device_->info.productId = 0x6001;
            device_->info.serialNumber.reset();
        }
    }

private:
    // As at the start of a program: no handle open.
    void closeHandles() { driver_.serve(); }

    ScriptedBrowser browser_;
    webusb::WebUsbBackend backend_{browser_};
    FakeDevice* device_ = nullptr;
    eeprom::WriteCopiesInMemory copies_;
    testsupport::faults::DriverFaults driver_{backend_, [this] { device_->gone = true; }};
};

class WebUsbTwoFaults : public ::testing::TestWithParam<ChipSetting> {};

TEST_P(WebUsbTwoFaults, EveryPairOfRequestsEndsInAStateTheNextRunFinishes) {
    WebUsbRig rig;
    const auto run =
        testsupport::faults::RunTwoFaultTable(rig, {GetParam()}, testsupport::faults::Exhaustive());
    EXPECT_EQ(run.failures, 0u);
    EXPECT_GT(
        run.cases,
        100'000u / testsupport::faults::kExhaustiveShare);  // 100 pairs of kinds over ~140 requests
}

std::string SettingName(const ::testing::TestParamInfo<ChipSetting>& info) {
    return testsupport::faults::Identifier(info.param);
}

INSTANTIATE_TEST_SUITE_P(EachModel, WebUsbTwoFaults,
                         ::testing::ValuesIn(testsupport::faults::EveryModel()), SettingName);

}  // namespace
