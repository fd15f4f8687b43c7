// The hidden page load: address handling and the fetch against a loopback
// HTTP server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include "hidden_page_fetcher.h"
#include "loopback_http_server.h"
#include "paint_counter.h"
#include "wait_until.h"

namespace {

using testing_support::LoopbackHttpServer;
using testing_support::PaintCounter;

TEST(NavigationUrl, AnAddressWithoutSchemeIsHttps) {
    const std::pair<const char*, const char*> cases[] = {
        {"www.quorvex.com/SW/thermaportV1.0.htm", "https://www.quorvex.com/SW/thermaportV1.0.htm"},
        {"127.0.0.1:8080/SW/thermaportV1.0.htm", "https://127.0.0.1:8080/SW/thermaportV1.0.htm"},
        {"http://127.0.0.1:8080/a.htm", "http://127.0.0.1:8080/a.htm"},
        {"HTTPS://www.quorvex.com", "https://www.quorvex.com"},
    };
    for (const auto& [address, expected] : cases) {
        EXPECT_EQ(web::NavigationUrl(address).toString(), expected) << address;
    }
}

TEST(NavigationUrl, RefusesWhatCannotBeRequested) {
    for (const char* address :
         {"", "ftp://www.quorvex.com/SW/x.htm", "file:///etc/passwd", "http://",
          "javascript:alert(1)", "www.quorvex.com:port/x", "http://bad host/x"}) {
        EXPECT_THROW(web::NavigationUrl(address), web::NavigationRefused) << address;
    }
}

// A fetcher in a window of its own, as the main window holds one.
struct FetcherInWindow {
    QWidget window;
    web::HiddenPageFetcher* fetcher = new web::HiddenPageFetcher(&window);
};

TEST(HiddenPageFetcher, FetchesThePageAndDropsIt) {
    LoopbackHttpServer server;
    FetcherInWindow held;
    QSignalSpy ended(held.fetcher, &web::HiddenPageFetcher::FetchEnded);

    held.fetcher->Navigate("http://" + server.hostAndPort() + "/SW/thermaportV1.0.htm");
    EXPECT_TRUE(server.requestLines().isEmpty()) << "navigate must return before the fetch";
    held.window.show();

    ASSERT_TRUE(testing_support::WaitUntil([&] { return ended.count() > 0; }));
    ASSERT_EQ(server.requestLines(), QStringList{"GET /SW/thermaportV1.0.htm HTTP/1.1"});
    EXPECT_EQ(ended.at(0).at(0).toInt(), QNetworkReply::NoError);
    EXPECT_TRUE(held.fetcher->findChildren<QWidget*>().isEmpty()) << "nothing is rendered";
}

TEST(HiddenPageFetcher, WaitsForTheWindowsFirstFrame) {
    LoopbackHttpServer server;
    FetcherInWindow held;
    int paints = 0;
    int paintsWhenStarted = -1;
    PaintCounter counter(held.window, paints);
    QObject::connect(held.fetcher, &web::HiddenPageFetcher::FetchStarted,
                     [&] { paintsWhenStarted = paints; });

    held.fetcher->Navigate("http://" + server.hostAndPort() + "/SW/thermaportV1.0.htm");
    EXPECT_FALSE(server.waitForRequests(1, 300)) << "requested before the window was shown";
    held.window.show();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_GE(paintsWhenStarted, 1) << "requested before the window's first frame";
}

TEST(HiddenPageFetcher, AWindowAlreadyOnScreenFetchesAtOnce) {
    LoopbackHttpServer server;
    FetcherInWindow held;
    held.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&held.window));
    QApplication::processEvents();
    held.fetcher->Navigate("http://" + server.hostAndPort() + "/SW/thermaportV1.0.htm");
    EXPECT_TRUE(server.waitForRequests(1));
}

TEST(HiddenPageFetcher, ANetworkFailureEndsQuietly) {
    FetcherInWindow held;
    QSignalSpy ended(held.fetcher, &web::HiddenPageFetcher::FetchEnded);
    EXPECT_NO_THROW(
        held.fetcher->Navigate(QStringLiteral("http://127.0.0.1:%1/SW/thermaportV1.0.htm")
                                   .arg(LoopbackHttpServer::ClosedPort())));
    held.window.show();
    ASSERT_TRUE(testing_support::WaitUntil([&] { return ended.count() > 0; }));
    EXPECT_EQ(ended.at(0).at(0).toInt(), QNetworkReply::ConnectionRefusedError);
}

TEST(HiddenPageFetcher, ARefusedAddressThrowsAndRequestsNothing) {
    LoopbackHttpServer server;
    FetcherInWindow held;
    QSignalSpy ended(held.fetcher, &web::HiddenPageFetcher::FetchEnded);
    EXPECT_THROW(held.fetcher->Navigate("ftp://" + server.hostAndPort() + "/SW/thermaportV1.0.htm"),
                 web::NavigationRefused);
    held.window.show();
    EXPECT_FALSE(server.waitForRequests(1, 200));
    EXPECT_EQ(ended.count(), 0);
}

}  // namespace
