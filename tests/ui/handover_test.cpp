// The hand-overs between the main window and the About window, and the
// web-site button.
#include <gtest/gtest.h>

#include "controller_image.h"
#include "program_fixture.h"
#include "qt_controls.h"

namespace {

namespace sim = d2xx::sim;
using testing_support::Press;
using testing_support::ProgramFixture;
using testing_support::Q;
using testing_support::ShowHideLog;

class HandOver : public ProgramFixture {
protected:
    // A main window with something to lose: a device found and upgraded.
    void StartAfterAnUpgrade() {
        sim::attach(sim::makeControllerImage());
        Start();
        Press(ui::Form1->Button3);
        Press(ui::Form1->Button1);
        ASSERT_EQ(ui::Form1->Label1->Caption(), "54464");
        ASSERT_TRUE(ui::Form1->Button1->Enabled());
        log.Watch(ui::Form1);
        log.Watch(ui::Form2);
    }
    void ExpectMainWindowAsLeft() {
        EXPECT_TRUE(ui::Form1->Visible());
        EXPECT_FALSE(ui::Form2->Visible());
        EXPECT_EQ(ui::Form1->Label1->Caption(), "54464");
        EXPECT_TRUE(ui::Form1->Button1->Enabled());
    }
    ShowHideLog log;
};

TEST_F(HandOver, AboutThenOkReturnsToTheMainWindowAsItWas) {
    StartAfterAnUpgrade();
    Press(ui::Form1->Button2);
    EXPECT_TRUE(ui::Form2->Visible());
    EXPECT_FALSE(ui::Form1->Visible());
    EXPECT_EQ(log.entries, (QStringList{"Form2 shown", "Form1 hidden"}));

    Press(ui::Form2->Button1);
    ExpectMainWindowAsLeft();
    EXPECT_EQ(log.entries,
              (QStringList{"Form2 shown", "Form1 hidden", "Form2 hidden", "Form1 shown"}));
}

TEST_F(HandOver, TheAboutCloseBoxDoesWhatOkDoes) {
    StartAfterAnUpgrade();
    Press(ui::Form1->Button2);
    EXPECT_TRUE(Q(ui::Form2)->close()) << "the close box";
    ExpectMainWindowAsLeft();
    EXPECT_EQ(log.entries,
              (QStringList{"Form2 shown", "Form1 hidden", "Form2 hidden", "Form1 shown"}));

    // And again: the About window is hidden, not gone.
    Press(ui::Form1->Button2);
    EXPECT_TRUE(ui::Form2->Visible());
    EXPECT_FALSE(ui::Form1->Visible());
}

TEST_F(HandOver, TheWebSiteButtonAsksTheBrowserAtEveryPress) {
    const ui::FormServices services = QuietServices();
    Start(services);
    Press(ui::Form1->Button2);
    const QPoint where = Q(ui::Form2)->pos();
    for (int press = 0; press < 3; ++press) {
        Press(ui::Form2->Button2);
    }
    ASSERT_EQ(opened.size(), 3u);
    for (const std::string& url : opened) {
        EXPECT_EQ(url, "https://" + services.makerHost) << "the home page, no path";
    }
    for (const forms::Window* owner : owners) {
        EXPECT_EQ(owner, ui::Form2) << "asked on behalf of the About window";
    }
    EXPECT_TRUE(boxes.boxes.empty()) << "the browser's answer is never reported";
    EXPECT_TRUE(ui::Form2->Visible());
    EXPECT_EQ(Q(ui::Form2)->pos(), where);
}

TEST_F(HandOver, ARefusingBrowserIsNotReported) {
    ui::FormServices services = QuietServices();
    int asked = 0;
    services.openUrl = [&asked](const forms::Window&, const std::string&) {
        ++asked;
        return false;
    };
    Start(services);
    Press(ui::Form1->Button2);
    Press(ui::Form2->Button2);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(ui::Form2->Visible());
}

}  // namespace
