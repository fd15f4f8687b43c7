// The windows on a real X11 desktop: an Xvfb of the test's own with openbox
// managing it. The window manager's frame lands where the centring rule puts
// it, and the program maps its main window before it loads the network.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "page_fetch_module.h"
#include "program_fixture.h"
#include "qt_controls.h"
#include "screen_centring.h"
#include "virtual_desktop.h"
#include "wait_until.h"
#include "x11_windows.h"

namespace {

using testing_support::Q;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;
constexpr char kMainWindowTitle[] = "Quorvex USB Temperature Controller Upgrade Utility";

x11::VirtualDesktop* desktop = nullptr;

class OnDesktop : public testing_support::ProgramFixture {};

// The outer frame of `window` once the window manager has framed, placed
// and mapped it.
x11::Rect FrameOnceMapped(const forms::Window& window) {
    const x11::Connection x(desktop->display().c_str());
    const auto id = static_cast<xcb_window_t>(Q(&window)->winId());
    const QSize client = Q(&window)->size();
    x11::Rect frame;
    EXPECT_TRUE(testing_support::WaitUntil([&] {
        if (!x11::Viewable(x, id)) return false;
        frame = x11::OuterFrame(x, id);
        return frame.width > client.width() && frame.height > client.height();
    })) << "never framed by the window manager";
    return frame;
}

void ExpectCentredByItsFrame(const forms::Window& window) {
    const x11::Rect frame = FrameOnceMapped(window);
    const forms::Point rule =
        forms::CentredPosition({kScreenWidth, kScreenHeight}, {frame.width, frame.height});
    EXPECT_EQ(frame.left, rule.x) << window.Layout().name;
    EXPECT_EQ(frame.top, rule.y) << window.Layout().name;
}

TEST_F(OnDesktop, BothWindowsFramesLandWhereTheCentringRulePutsThem) {
    Start();
    ExpectCentredByItsFrame(*ui::Form1);
    testing_support::Press(ui::Form1->Button2);  // the About window
    ASSERT_TRUE(ui::Form2->Visible());
    ExpectCentredByItsFrame(*ui::Form2);
}

std::string Maps(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str();
}

TEST(ProgramOnDesktop, MapsItsMainWindowBeforeLoadingTheNetwork) {
    const x11::Connection x(desktop->display().c_str());
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.get(), x.root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x.get());
    const char* const argv[] = {THERMAPORT_DEMO_PROGRAM, nullptr};
    const pid_t pid = x11::SpawnOnDisplay(desktop->display(), argv);
    ASSERT_GT(pid, 0);

    // At the main window's MapNotify the program is stopped and looked at.
    std::string mapsAtMap;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (mapsAtMap.empty() && std::chrono::steady_clock::now() < deadline) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(
            xcb_poll_for_event(x.get()), &std::free);
        if (!event) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
        kill(pid, SIGSTOP);
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
        if (x11::FindTitled(x, map->window, kMainWindowTitle)) mapsAtMap = Maps(pid);
        kill(pid, SIGCONT);
    }
    ASSERT_FALSE(mapsAtMap.empty()) << "the main window was never mapped";
    EXPECT_EQ(mapsAtMap.find("libQt6Network"), std::string::npos);
    EXPECT_EQ(mapsAtMap.find("libssl"), std::string::npos);

    // Then, on its own, the page load brings in the network module.
    EXPECT_TRUE(testing_support::WaitUntil([&] {
        return Maps(pid).find("thermaport_page_fetch") != std::string::npos;
    })) << "the network module was never loaded";
    x11::EndProcess(pid);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    x11::VirtualDesktop ownDesktop(
        {.width = kScreenWidth, .height = kScreenHeight, .windowManager = true});
    desktop = &ownDesktop;
    setenv("DISPLAY", desktop->display().c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "xcb");
    web::SetPageFetchModulePath(QStringLiteral(THERMAPORT_PAGE_FETCH_MODULE));
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
