// The hand-overs between the main window and the About window, and the
// web-site button.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "controller_image.h"
#include "program_fixture.h"

namespace {

namespace sim = d2xx::sim;
using testing_support::ProgramFixture;
using testing_support::ShowHideLog;

class HandOver : public ProgramFixture {
protected:
    // A main window with something to lose: a device found and upgraded.
    void StartAfterAnUpgrade() {
        sim::attach(sim::makeControllerImage());
        Start();
        QTest::mouseClick(ui::Form1->Button3, Qt::LeftButton);
        QTest::mouseClick(ui::Form1->Button1, Qt::LeftButton);
        ASSERT_EQ(ui::Form1->Label1->text(), "54464");
        ASSERT_TRUE(ui::Form1->Button1->isEnabled());
        log.Watch(ui::Form1);
        log.Watch(ui::Form2);
    }
    void ExpectMainWindowAsLeft() {
        EXPECT_TRUE(ui::Form1->isVisible());
        EXPECT_FALSE(ui::Form2->isVisible());
        EXPECT_EQ(ui::Form1->Label1->text(), "54464");
        EXPECT_TRUE(ui::Form1->Button1->isEnabled());
    }
    ShowHideLog log;
};

TEST_F(HandOver, AboutThenOkReturnsToTheMainWindowAsItWas) {
    StartAfterAnUpgrade();
    QTest::mouseClick(ui::Form1->Button2, Qt::LeftButton);
    EXPECT_TRUE(ui::Form2->isVisible());
    EXPECT_FALSE(ui::Form1->isVisible());
    EXPECT_EQ(log.entries, (QStringList{"Form2 shown", "Form1 hidden"}));

    QTest::mouseClick(ui::Form2->Button1, Qt::LeftButton);
    ExpectMainWindowAsLeft();
    EXPECT_EQ(log.entries,
              (QStringList{"Form2 shown", "Form1 hidden", "Form2 hidden", "Form1 shown"}));
}

TEST_F(HandOver, TheAboutCloseBoxDoesWhatOkDoes) {
    StartAfterAnUpgrade();
    QTest::mouseClick(ui::Form1->Button2, Qt::LeftButton);
    EXPECT_TRUE(ui::Form2->close());
    ExpectMainWindowAsLeft();
    EXPECT_EQ(log.entries,
              (QStringList{"Form2 shown", "Form1 hidden", "Form2 hidden", "Form1 shown"}));

    // And again: the About window is hidden, not gone.
    QTest::mouseClick(ui::Form1->Button2, Qt::LeftButton);
    EXPECT_TRUE(ui::Form2->isVisible());
    EXPECT_FALSE(ui::Form1->isVisible());
}

TEST_F(HandOver, TheWebSiteButtonAsksTheBrowserAtEveryPress) {
    const ui::FormServices services = QuietServices();
    Start(services);
    QTest::mouseClick(ui::Form1->Button2, Qt::LeftButton);
    const QPoint where = ui::Form2->pos();
    for (int press = 0; press < 3; ++press) {
        QTest::mouseClick(ui::Form2->Button2, Qt::LeftButton);
    }
    ASSERT_EQ(opened.size(), 3u);
    for (const QUrl& url : opened) {
        EXPECT_EQ(url.toString(), "https://" + services.makerHost) << "the home page, no path";
    }
    EXPECT_TRUE(boxes.boxes.empty()) << "the browser's answer is never reported";
    EXPECT_TRUE(ui::Form2->isVisible());
    EXPECT_EQ(ui::Form2->pos(), where);
}

TEST_F(HandOver, ARefusingBrowserIsNotReported) {
    ui::FormServices services = QuietServices();
    int asked = 0;
    services.openUrl = [&asked](const QUrl&) {
        ++asked;
        return false;
    };
    Start(services);
    QTest::mouseClick(ui::Form1->Button2, Qt::LeftButton);
    QTest::mouseClick(ui::Form2->Button2, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(ui::Form2->isVisible());
}

}  // namespace
