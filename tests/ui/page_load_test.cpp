// The hidden page load at start-up: the maker's page is requested, nothing
// of it is shown, and neither a dead server nor a refused address stops the
// start.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

#include "hidden_page_fetcher.h"
#include "paint_counter.h"
#include "program_fixture.h"
#include "qt_controls.h"
#include "screen_centring.h"
#include "wait_until.h"

namespace {

using testing_support::LoopbackHttpServer;
using testing_support::ProgramFixture;
using testing_support::Q;

web::HiddenPageFetcher* Fetcher() { return Q<web::HiddenPageFetcher>(ui::Form1->WebBrowser1); }

class PageLoad : public ProgramFixture {};

TEST(PageAddress, TheBuiltInAddressIsTheMakersPageOverHttps) {
    const ui::FormServices builtIn;
    EXPECT_EQ(web::NavigationUrl(QString::fromStdString(builtIn.pageScheme + builtIn.makerHost +
                                                        ui::kMakerPagePath)),
              QUrl("https://" THERMAPORT_MAKER_HOST "/SW/thermaportV1.0.htm"));
}

TEST_F(PageLoad, StartUpRequestsTheMakersPageWithoutWaitingForIt) {
    LoopbackHttpServer server;
    ui::FormServices services = QuietServices();
    services.makerHost = server.hostAndPort().toStdString();
    ui::ProgramForms program(services);
    EXPECT_TRUE(server.requestLines().isEmpty()) << "start-up must not wait for the page";
    ui::Form1->Show();

    QSignalSpy ended(Fetcher(), &web::HiddenPageFetcher::FetchEnded);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requestLines(), QStringList{"GET /SW/thermaportV1.0.htm HTTP/1.1"});
    ASSERT_TRUE(testing_support::WaitUntil([&] { return ended.count() > 0; }));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(Fetcher()->findChildren<QWidget*>().isEmpty()) << "nothing rendered";
}

TEST_F(PageLoad, TheRequestFollowsTheMainWindowsFirstFrame) {
    LoopbackHttpServer server;
    ui::FormServices services = QuietServices();
    services.makerHost = server.hostAndPort().toStdString();
    ui::ProgramForms program(services);
    int paints = 0;
    int paintsWhenRequested = -1;
    testing_support::PaintCounter counter(*Q(ui::Form1), paints);
    QObject::connect(Fetcher(), &web::HiddenPageFetcher::FetchStarted,
                     [&] { paintsWhenRequested = paints; });

    EXPECT_FALSE(server.waitForRequests(1, 300)) << "requested before the main window was shown";
    ui::Form1->Show();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_GE(paintsWhenRequested, 1) << "requested before the main window's first frame";
}

TEST_F(PageLoad, NoServerNothingShown) {
    Start();  // the page goes to a port nothing listens on
    QSignalSpy ended(Fetcher(), &web::HiddenPageFetcher::FetchEnded);
    ASSERT_TRUE(testing_support::WaitUntil([&] { return ended.count() > 0; }));
    EXPECT_NE(ended.at(0).at(0).toInt(), QNetworkReply::NoError);
    QApplication::processEvents();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(ui::Form1->Visible());
    EXPECT_FALSE(ui::Form1->Button1->Enabled());
    EXPECT_TRUE(ui::Form1->Label1->Caption().empty());
}

TEST_F(PageLoad, ARefusedAddressIsReportedAndStartUpGoesOn) {
    ui::FormServices services = QuietServices();
    services.pageScheme = "ftp://";
    Start(services);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, forms::ApplicationTitle());
    EXPECT_EQ(boxes.boxes[0].icon, forms::BoxIcon::Error);
    EXPECT_NE(boxes.boxes[0].text.find("ftp://"), std::string::npos) << boxes.boxes[0].text;
    // Centred before the page load was asked for; the About window still made.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const QSize outer = Q(ui::Form1)->frameGeometry().size();
    const forms::Point centred =
        forms::CentredPosition({screen.width(), screen.height()}, {outer.width(), outer.height()});
    EXPECT_EQ(Q(ui::Form1)->pos(), QPoint(centred.x, centred.y));
    ASSERT_NE(ui::Form2, nullptr);
    EXPECT_FALSE(ui::Form2->Visible());
}

}  // namespace
