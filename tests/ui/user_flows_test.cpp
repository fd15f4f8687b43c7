// The user's flows through the main window on the simulated bus, with every
// message box recorded and answered: what is seen, in order, what the
// window shows afterwards, and what is left on the chip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "chip_images.h"
#include "controller_image.h"
#include "image_diff.h"
#include "program_fixture.h"
#include "qt_controls.h"

namespace {

namespace sim = d2xx::sim;
using forms::Box;
using testing_support::Error;
using testing_support::GuidanceTexts;
using testing_support::Information;
using testing_support::IsGuidance;
using testing_support::OneSaying;
using testing_support::Press;
using testing_support::ProgramFixture;
using testing_support::WithoutGuidance;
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
    EXPECT_EQ(boxes.boxes, Boxes{Information("Found Controller: USB Temperature Controller")})
        << "one controller, nothing more to say";
    EXPECT_TRUE(ui::Form1->Button1->Enabled());

    Press(ui::Form1->Button1);
    EXPECT_EQ(WithoutGuidance(boxes.boxes),
              (Boxes{Information("Found Controller: USB Temperature Controller"),
                     Information("Old USB Configuration found"), Information("Upgraded")}));
    // Then, last, what to do now, and that 54464 is what it held.
    ASSERT_TRUE(IsGuidance(boxes.boxes.back()));
    EXPECT_TRUE(OneSaying(
        GuidanceTexts(boxes.boxes),
        {"Unplug it and plug it back in now", "the product id shown is the one it had before",
         "Only the product id and its checksum were changed"}));
    EXPECT_EQ(ui::Form1->Label1->Caption(), "54464") << "the value read, not the value written";
    behind.pop_back();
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
    EXPECT_EQ(WithoutGuidance(boxes.boxes),
              Boxes{Information("Upgrade not needed on this controller")});
    // Still up with its old id: the next step is to plug it in again.
    EXPECT_TRUE(OneSaying(
        GuidanceTexts(boxes.boxes),
        {"comes up with its old id until it is plugged in again", "Nothing was written"}));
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
    EXPECT_EQ(WithoutGuidance(boxes.boxes),
              (Boxes{Information("No USB Controller found"),
                     Information("Found Controller: USB Temperature Controller"),
                     Information("No USB Controller found")}));
    // Each "No USB Controller found" is followed by what to do.
    const auto guidance = GuidanceTexts(boxes.boxes);
    ASSERT_EQ(guidance.size(), 2u);
    for (const auto& text : guidance) {
        EXPECT_TRUE(OneSaying(
            {text}, {"No FTDI device was found", "not through a hub", "Nothing was written"}));
    }
    EXPECT_TRUE(IsGuidance(boxes.boxes[1]));
    EXPECT_TRUE(IsGuidance(boxes.boxes.back()));
}

TEST_F(UserFlows, DriverFailuresComeInTheErrorBoxBeforeTheWorkflowsMessage) {
    struct Case {
        const char* what;
        sim::Call call;
        FT_STATUS status;
        Boxes afterSearch;
        bool chipRewritten;
        const char* guidance;  // in the box that comes last
    };
    const Case cases[] = {
        {"open refused",
         sim::Call::OpenEx,
         FT_DEVICE_NOT_FOUND,
         {Error("Open_USB_Device_By_Serial_Number - Device not found..."),
          Information("Error Opening")},
         false,
         "none of the FTDI devices here carries the controllers' serial number"},
        {"read fails",
         sim::Call::EE_Read,
         FT_EEPROM_READ_FAILED,
         {Error("FT_EE_Read  - EEPROM read failed..."), Information("USB device not recognized")},
         false,
         "Nothing was written: Thermaport writes only what it has read whole"},
        {"program fails",
         sim::Call::EE_Program,
         FT_EEPROM_WRITE_FAILED,
         {Information("Old USB Configuration found"),
          Error("FT_EE_Program - EEPROM write failed...")},
         false,
         "Nothing was changed: it holds its settings as they were read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        D2XXUnitnew::ResetToStartUp();
        sim::reset();
        const sim::ChipId chip = sim::attach(sim::makeControllerImage());
        const auto before = sim::image(chip);
        Start();
        Press(ui::Form1->Button3);
        boxes.boxes.clear();
        sim::failNext(c.call, c.status);
        Press(ui::Form1->Button1);
        EXPECT_EQ(WithoutGuidance(boxes.boxes), c.afterSearch);
        ASSERT_FALSE(boxes.boxes.empty());
        EXPECT_TRUE(IsGuidance(boxes.boxes.back()));
        EXPECT_TRUE(OneSaying(GuidanceTexts(boxes.boxes), {c.guidance}));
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
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(std::vector(seen.begin(), seen.begin() + 2), expected);
    // What to do now: a box of its own, after the search's, with no icon.
    EXPECT_EQ(std::get<0>(seen[2]), forms::kGuidanceCaption);
    EXPECT_EQ(std::get<1>(seen[2]), QMessageBox::NoIcon);
    EXPECT_TRUE(OneSaying({std::get<2>(seen[2])}, {"No FTDI device was found"}));
}

// Every operation ends, after its own boxes, with one box that says what to
// do now and whether anything was written to the chip.
TEST_F(UserFlows, EachOutcomeEndsWithWhatToDoNowAndWhetherAnythingWasWritten) {
    struct Case {
        const char* name;
        std::function<void()> plug;
        bool upgrade;  // Look for Device, then Upgrade; else Look for Device alone
        Boxes own;     // the operation's own boxes, those of the last button pressed
        std::vector<const char*> says;
        bool written;
    };
    const d2xx::Refusal noPermission{d2xx::Refusal::Cause::Denied, "LIBUSB_ERROR_ACCESS"};
    const Case cases[] = {
        {"upgraded",
         [] { sim::attach(sim::makeControllerImage()); },
         true,
         {Information("Old USB Configuration found"), Information("Upgraded")},
         {"Unplug it and plug it back in now", "Only the product id and its checksum were changed"},
         true},
        {"unplugged while written",
         [] { sim::vanishAfterWrites(sim::attach(sim::makeControllerImage()), 1); },
         true,
         {Information("Old USB Configuration found"), Error("FT_EE_Program - Device not found...")},
         {"went away while its settings were being changed",
          "Part of the change may have been written", "Plug it back in", "then Upgrade"},
         true},
        {"not let open",
         [&] { sim::refuseOpen(sim::attach(sim::makeControllerImage()), noPermission); },
         true,
         {Error("Open_USB_Device_By_Serial_Number - Device not opened..."),
          Information("Error Opening")},
         {"no permission", "LIBUSB_ERROR_ACCESS", "udev rule", "60-thermaport.rules",
          "Nothing was read or written"},
         false},
        {"not let open, as the search tells",
         [&] { sim::refuseOpen(sim::attach(sim::makeControllerImage()), noPermission); },
         false,
         {Information("Found Controller: USB Temperature Controller")},
         {"no permission", "udev rule", "Nothing was read or written"},
         false},
        {"another maker's FTDI device, searched",
         [] { sim::attach(testsupport::UnrelatedCableImage()); },
         false,
         {Information("Found Controller: USB-Serial Cable")},
         {"USB-Serial Cable (0x0403:0x6001, serial number FT5K2QXA) is not a Quorvex controller",
          "Nothing was written"},
         false},
        {"another maker's FTDI device, upgraded",
         [] { sim::attach(testsupport::UnrelatedCableImage()); },
         true,
         {Error("Open_USB_Device_By_Serial_Number - Device not found..."),
          Information("Error Opening")},
         {"No controller is plugged in", "Nothing was written"},
         false},
        {"another kind of chip with the controllers' serial number",
         [] {
             sim::attach(sim::makeControllerImage(),
                         {"USB Temperature Controller", "Q1000001", 0x0403, 0xD4C0, 0x0400});
         },
         true,
         {Error("FT_EE_Read  - Other error ..."), Information("USB device not recognized")},
         {"another kind of FTDI chip", "not a controller",
          "Nothing was read from its memory and nothing was written"},
         false},
        {"nothing plugged in",
         [] {},
         false,
         {Information("No USB Controller found")},
         {"No FTDI device was found", "Nothing was written"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D2XXUnitnew::ResetToStartUp();
        sim::reset();
        c.plug();
        Start();
        Press(ui::Form1->Button3);
        if (c.upgrade) {
            boxes.boxes.clear();
            Press(ui::Form1->Button1);
        }
        EXPECT_EQ(WithoutGuidance(boxes.boxes), c.own);
        ASSERT_FALSE(boxes.boxes.empty());
        EXPECT_TRUE(IsGuidance(boxes.boxes.back())) << "after the operation's own boxes";
        const auto guidance = GuidanceTexts(boxes.boxes);
        ASSERT_EQ(guidance.size(), 1u);
        for (const char* phrase : c.says) {
            EXPECT_NE(guidance[0].find(phrase), std::string::npos)
                << '"' << guidance[0] << "\" does not say \"" << phrase << '"';
        }
        EXPECT_EQ(sim::wordsWritten() > 0, c.written);
        boxes.boxes.clear();
    }
}

// Two controllers: the search says so, and each Upgrade takes the next
// that still needs it, whichever comes first in the driver's list.
TEST_F(UserFlows, EachUpgradeTakesTheNextControllerThatNeedsIt) {
    const sim::ChipId upgraded = sim::attach(sim::makeControllerImage({.productId = 0x6001}));
    const sim::ChipId first = sim::attach(sim::makeControllerImage());
    const sim::ChipId second = sim::attach(sim::makeControllerImage());
    Start();
    Press(ui::Form1->Button3);
    EXPECT_TRUE(OneSaying(GuidanceTexts(boxes.boxes), {"3 controllers are plugged in",
                                                       "each press upgrades the next one that "
                                                       "still needs it"}));
    for (const sim::ChipId chip : {first, second}) {
        boxes.boxes.clear();
        Press(ui::Form1->Button1);
        EXPECT_EQ(WithoutGuidance(boxes.boxes),
                  (Boxes{Information("Old USB Configuration found"), Information("Upgraded")}));
        EXPECT_EQ(sim::image(chip), testsupport::UpgradedImage(sim::makeControllerImage()));
    }
    EXPECT_EQ(sim::requestCount(upgraded, sim::Request::EepromWrite), 0u);
}

}  // namespace
