// The hidden page load: address handling and the fetch against a loopback
// HTTP server.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "hidden_page_fetcher.h"
#include "loopback_http_server.h"
#include "wait_until.h"

namespace {

using testing_support::LoopbackHttpServer;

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

TEST(HiddenPageFetcher, FetchesThePageAndDropsIt) {
    LoopbackHttpServer server;
    web::HiddenPageFetcher fetcher;
    QSignalSpy ended(&fetcher, &web::HiddenPageFetcher::FetchEnded);

    fetcher.Navigate("http://" + server.hostAndPort() + "/SW/thermaportV1.0.htm");
    EXPECT_TRUE(server.requestLines().isEmpty()) << "navigate must return before the fetch";

    ASSERT_TRUE(testing_support::WaitUntil([&] { return ended.count() > 0; }));
    ASSERT_EQ(server.requestLines(), QStringList{"GET /SW/thermaportV1.0.htm HTTP/1.1"});
    EXPECT_EQ(ended.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::NoError);
    EXPECT_TRUE(fetcher.findChildren<QWidget*>().isEmpty()) << "nothing is rendered";
}

TEST(HiddenPageFetcher, ANetworkFailureEndsQuietly) {
    web::HiddenPageFetcher fetcher;
    QSignalSpy ended(&fetcher, &web::HiddenPageFetcher::FetchEnded);
    EXPECT_NO_THROW(fetcher.Navigate(QStringLiteral("http://127.0.0.1:%1/SW/thermaportV1.0.htm")
                                         .arg(LoopbackHttpServer::ClosedPort())));
    ASSERT_TRUE(testing_support::WaitUntil([&] { return ended.count() > 0; }));
    EXPECT_EQ(ended.at(0).at(0).value<QNetworkReply::NetworkError>(),
              QNetworkReply::ConnectionRefusedError);
}

TEST(HiddenPageFetcher, ARefusedAddressThrowsAndRequestsNothing) {
    LoopbackHttpServer server;
    web::HiddenPageFetcher fetcher;
    QSignalSpy ended(&fetcher, &web::HiddenPageFetcher::FetchEnded);
    EXPECT_THROW(fetcher.Navigate("ftp://" + server.hostAndPort() + "/SW/thermaportV1.0.htm"),
                 web::NavigationRefused);
    EXPECT_FALSE(server.waitForRequests(1, 200));
    EXPECT_EQ(ended.count(), 0);
}

}  // namespace
