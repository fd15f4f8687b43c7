// The hidden page load over WinHTTP: how addresses are read, the GET and
// its dropped body, that nothing goes out before the main window's first
// frame, and that a start without a network behaves the same.
#include <gtest/gtest.h>

#include "controller_image.h"
#include "hidden_page_loader.h"
#include "program_fixture.h"

namespace {

namespace sim = d2xx::sim;
using testing_support::Information;
using testing_support::LoopbackHttpServer;
using testing_support::Press;
using testing_support::ProgramFixture;
using namespace win32_probe;

TEST(PageAddress, AnAddressWithoutSchemeIsHttps) {
    struct Case {
        const char* address;
        web::PageAddress expected;
    };
    const Case cases[] = {
        {"www.quorvex.com/SW/thermaportV1.0.htm",
         {true, L"www.quorvex.com", 443, L"/SW/thermaportV1.0.htm"}},
        {"127.0.0.1:8080/SW/thermaportV1.0.htm",
         {true, L"127.0.0.1", 8080, L"/SW/thermaportV1.0.htm"}},
        {"http://127.0.0.1:8080/a.htm?x=1", {false, L"127.0.0.1", 8080, L"/a.htm?x=1"}},
        {"HTTPS://www.quorvex.com", {true, L"www.quorvex.com", 443, L"/"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(web::ParsePageAddress(c.address), c.expected) << c.address;
    }
}

TEST(PageAddress, RefusesWhatCannotBeRequested) {
    for (const char* address : {"", "ftp://www.quorvex.com/SW/x.htm", "file:///etc/passwd",
                                "http://", "http://bad host/x", "https://www.quorvex.com:port/"}) {
        EXPECT_THROW(web::ParsePageAddress(address), web::NavigationRefused) << address;
    }
}

TEST(HiddenPageLoader, FetchesThePageAndDropsIt) {
    LoopbackHttpServer server;
    web::HiddenPageLoader loader;
    loader.Start(
        web::ParsePageAddress("http://" + server.hostAndPort() + "/SW/thermaportV1.0.htm"));
    ASSERT_TRUE(PumpUntil([&] { return loader.progress().ended > 0; }));
    EXPECT_EQ(loader.progress().lastError, 0u);
    EXPECT_EQ(server.requestLines(),
              std::vector<std::string>{"GET /SW/thermaportV1.0.htm HTTP/1.1"});
}

TEST(HiddenPageLoader, ANetworkFailureEndsQuietly) {
    for (const std::string& address :
         {"http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort()) + "/x.htm",
          std::string("https://thermaport-test.invalid/SW/thermaportV1.0.htm")}) {
        web::HiddenPageLoader loader;
        loader.Start(web::ParsePageAddress(address));
        ASSERT_TRUE(PumpUntil([&] { return loader.progress().ended > 0; }, 20000)) << address;
        EXPECT_NE(loader.progress().lastError, 0u) << address;
    }
}

class PageLoad : public ProgramFixture {
protected:
    const web::HiddenPageLoader::Progress& Progress() {
        return ui::Form1->WebBrowser1->native().loader->progress();
    }
};

TEST_F(PageLoad, RequestedOnlyOnceTheMainWindowIsOnTheScreen) {
    LoopbackHttpServer server;
    ui::FormServices services = QuietServices();
    services.makerHost = server.hostAndPort();
    ui::ProgramForms program(services);
    Pump(300);
    EXPECT_TRUE(server.requestLines().empty()) << "nothing goes out before the first frame";

    ui::Form1->Show();
    ASSERT_TRUE(PumpUntil([&] { return Progress().ended > 0; }));
    EXPECT_EQ(Progress().lastError, 0u);
    EXPECT_EQ(server.requestLines(),
              std::vector<std::string>{"GET /SW/thermaportV1.0.htm HTTP/1.1"});
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PageLoad, AStartWithoutNetworkBehavesTheSame) {
    for (const char* host : {"thermaport-test.invalid", "127.0.0.1:closed"}) {
        SCOPED_TRACE(host);
        D2XXUnitnew::ResetToStartUp();
        sim::reset();
        sim::attach(sim::makeControllerImage());
        boxes.boxes.clear();
        ui::FormServices services = QuietServices();
        if (std::string(host) != "127.0.0.1:closed") {
            services.pageScheme.clear();  // https, as built in
            services.makerHost = host;
        }
        Start(services);
        ASSERT_TRUE(PumpUntil([&] { return Progress().ended > 0; }, 20000));
        EXPECT_NE(Progress().lastError, 0u);
        EXPECT_TRUE(boxes.boxes.empty()) << "nothing reports the failed page";
        EXPECT_TRUE(ui::Form1->Visible());
        EXPECT_FALSE(ui::Form1->Button1->Enabled());
        EXPECT_EQ(ui::Form1->Label1->Caption(), "");
        Press(ui::Form1->Button3);
        EXPECT_EQ(boxes.boxes, std::vector<forms::Box>{
                                   Information("Found Controller: USB Temperature Controller")});
    }
}

TEST_F(PageLoad, ARefusedAddressIsReportedAndStartUpGoesOn) {
    ui::FormServices services = QuietServices();
    services.pageScheme = "ftp://";
    Start(services);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, forms::ApplicationTitle());
    EXPECT_EQ(boxes.boxes[0].icon, forms::BoxIcon::Error);
    EXPECT_NE(boxes.boxes[0].text.find("ftp://"), std::string::npos) << boxes.boxes[0].text;
    ASSERT_NE(ui::Form2, nullptr);
    EXPECT_FALSE(ui::Form2->Visible());
    Pump(100);
    EXPECT_EQ(Progress().ended, 0) << "nothing requested";
}

}  // namespace
