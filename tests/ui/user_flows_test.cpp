// The user's flows through the main window on the simulated bus, with every
// message box recorded and answered: what is seen, in order, what the
// window shows afterwards, and what is left on the chip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "controller_image.h"
#include "image_diff.h"
#include "program_fixture.h"
#include "qt_controls.h"

namespace {

namespace sim = d2xx::sim;
using forms::Box;
using testing_support::Error;
using testing_support::Information;
using testing_support::Press;
using testing_support::ProgramFixture;
using Boxes = std::vector<Box>;

class UserFlows : public ProgramFixture {};

TEST_F(UserFlows, LookForDeviceThenUpgradeRewritesOnlyTheProductId) {
    const sim::ChipId chip = sim::attach(sim::makeControllerImage());
    const auto before = sim::image(chip);
    Start();

    // State behind each box, as the user would see it while the box is up.
    std::vector<std::string> behind;
    boxes.whileShown = [&](const Box& box) {
        behind.push_back(box.text + " | status '" + ui::Form1->Label1->Caption() + "' | upgrade " +
                         (ui::Form1->Button1->Enabled() ? "on" : "off") + " | chip " +
                         (sim::image(chip) == before ? "untouched" : "rewritten"));
    };

    Press(ui::Form1->Button3);
    EXPECT_EQ(boxes.boxes, Boxes{Information("Found Controller: USB Temperature Controller")});
    EXPECT_TRUE(ui::Form1->Button1->Enabled());

    Press(ui::Form1->Button1);
    EXPECT_EQ(boxes.boxes,
              (Boxes{Information("Found Controller: USB Temperature Controller"),
                     Information("Old USB Configuration found"), Information("Upgraded")}));
    EXPECT_EQ(ui::Form1->Label1->Caption(), "54464") << "the value read, not the value written";
    EXPECT_EQ(behind, (std::vector<std::string>{
                          "Found Controller: USB Temperature Controller | status '' | upgrade "
                          "off | chip untouched",
                          "Old USB Configuration found | status '54464' | upgrade on | chip "
                          "untouched",
                          "Upgraded | status '54464' | upgrade on | chip rewritten",
                      }));
    EXPECT_EQ(testsupport::ChangedBytes(before, sim::image(chip)),
              testsupport::kProductIdAndChecksum);
    sim::ControllerImageOptions upgraded;
    upgraded.productId = 0x6001;
    EXPECT_EQ(sim::image(chip), sim::makeControllerImage(upgraded));
}

TEST_F(UserFlows, UpgradeAgainFindsNothingToDo) {
    const sim::ChipId chip = sim::attach(sim::makeControllerImage());
    Start();
    Press(ui::Form1->Button3);
    Press(ui::Form1->Button1);
    const auto afterFirst = sim::image(chip);
    const std::size_t writes = sim::wordsWritten();
    boxes.boxes.clear();

    Press(ui::Form1->Button1);
    EXPECT_EQ(boxes.boxes, Boxes{Information("Upgrade not needed on this controller")});
    EXPECT_EQ(ui::Form1->Label1->Caption(), "24577");
    EXPECT_EQ(sim::image(chip), afterFirst);
    EXPECT_EQ(sim::wordsWritten(), writes);
}

TEST_F(UserFlows, UpgradeCannotBePressedBeforeADeviceIsFound) {
    sim::attach(sim::makeControllerImage());
    Start();
    Press(ui::Form1->Button1);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(sim::callCount(sim::Call::ListDevices), 0u) << "no device touched";
    EXPECT_EQ(sim::callCount(sim::Call::OpenEx), 0u);
}

TEST_F(UserFlows, SearchesArmAndDisarmTheUpgrade) {
    Start();
    Press(ui::Form1->Button3);
    EXPECT_FALSE(ui::Form1->Button1->Enabled());

    const sim::ChipId chip = sim::attach(sim::makeControllerImage());
    Press(ui::Form1->Button3);
    EXPECT_TRUE(ui::Form1->Button1->Enabled());

    sim::detach(chip);
    Press(ui::Form1->Button3);
    EXPECT_FALSE(ui::Form1->Button1->Enabled());
    EXPECT_EQ(boxes.boxes, (Boxes{Information("No USB Controller found"),
                                  Information("Found Controller: USB Temperature Controller"),
                                  Information("No USB Controller found")}));
}

TEST_F(UserFlows, DriverFailuresComeInTheErrorBoxBeforeTheWorkflowsMessage) {
    struct Case {
        const char* what;
        sim::Call call;
        FT_STATUS status;
        Boxes afterSearch;
        bool chipRewritten;
    };
    const Case cases[] = {
        {"open refused",
         sim::Call::OpenEx,
         FT_DEVICE_NOT_FOUND,
         {Error("Open_USB_Device_By_Serial_Number - Device not found..."),
          Information("Error Opening")},
         false},
        {"read fails",
         sim::Call::EE_Read,
         FT_EEPROM_READ_FAILED,
         {Error("FT_EE_Read  - EEPROM read failed..."), Information("USB device not recognized")},
         false},
        {"program fails",
         sim::Call::EE_Program,
         FT_EEPROM_WRITE_FAILED,
         {Information("Old USB Configuration found"),
          Error("FT_EE_Program - EEPROM write failed...")},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        D2XXUnitnew::ResetForTests();
        sim::reset();
        const sim::ChipId chip = sim::attach(sim::makeControllerImage());
        const auto before = sim::image(chip);
        Start();
        Press(ui::Form1->Button3);
        boxes.boxes.clear();
        sim::failNext(c.call, c.status);
        Press(ui::Form1->Button1);
        EXPECT_EQ(boxes.boxes, c.afterSearch);
        EXPECT_EQ(sim::image(chip) != before, c.chipRewritten);
        boxes.boxes.clear();
    }
}

TEST_F(UserFlows, RealMessageBoxesCarryTheirCaptionsAndIcons) {
    forms::SetBoxPresenter(nullptr);  // the QMessageBox presenter
    Start();
    sim::failNext(sim::Call::ListDevices, FT_IO_ERROR);

    std::vector<std::tuple<std::string, QMessageBox::Icon, std::string>> seen;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        seen.emplace_back(box->windowTitle().toStdString(), box->icon(), box->text().toStdString());
        box->button(QMessageBox::Ok)->click();
    });
    answer.start(5);
    Press(ui::Form1->Button3);
    answer.stop();

    const std::vector<std::tuple<std::string, QMessageBox::Icon, std::string>> expected = {
        {"Error", QMessageBox::Critical, "GetFTDeviceCount - General IO error..."},
        {QCoreApplication::applicationName().toStdString(), QMessageBox::NoIcon,
         "No USB Controller found"},
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace
