// Both windows of the program over Win32, against the design tables, and
// what the user does with them: the flows on the simulated bus, the
// hand-over between the windows and the web-site button.
#include <gtest/gtest.h>

#include "controller_image.h"
#include "image_diff.h"
#include "open_in_browser.h"
#include "program_fixture.h"

namespace {

namespace sim = d2xx::sim;
using forms::win32::Handle;
using testing_support::Error;
using testing_support::Information;
using testing_support::Press;
using testing_support::ProgramFixture;
using namespace win32_probe;
using Boxes = std::vector<forms::Box>;

struct ExpectedControl {
    const char* name;
    const char* windowClass;
    Place place;
    const char* text;
    bool enabled;
};

void ExpectControls(const forms::Window& window, const std::vector<ExpectedControl>& expected,
                    const Font& font) {
    for (const ExpectedControl& e : expected) {
        SCOPED_TRACE(e.name);
        const HWND hwnd = Handle(window.FindControl(e.name));
        EXPECT_EQ(GetParent(hwnd), Handle(window));
        EXPECT_STRCASEEQ(ClassOf(hwnd).c_str(), e.windowClass);
        EXPECT_EQ(PlaceOf(hwnd), e.place);
        EXPECT_EQ(Text(hwnd), e.text);
        EXPECT_EQ(IsWindowEnabled(hwnd) != FALSE, e.enabled);
        // The fetcher shows no text and keeps no font.
        if (ClassOf(hwnd) != "ThermaportPageFetcher") {
            EXPECT_EQ(FontOf(hwnd), font);
            // The family may be a stand-in where it is not installed (as
            // under Wine); the character height is the design's.
            EXPECT_EQ(RealisedFontOf(hwnd).height, font.height) << "character height";
        }
    }
}

// The window's children from the top of the z-order, which is the order
// Tab takes.
std::vector<std::string> ZOrder(const forms::Window& window) {
    std::vector<std::string> names;
    for (HWND child = GetWindow(Handle(window), GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        for (const auto& spec : window.Layout().controls) {
            if (Handle(window.FindControl(spec.name)) == child) names.emplace_back(spec.name);
        }
    }
    return names;
}

std::string NameIn(const forms::Window& window, HWND hwnd) {
    for (const auto& spec : window.Layout().controls) {
        if (Handle(window.FindControl(spec.name)) == hwnd) return std::string(spec.name);
    }
    return "<other>";
}

void ExpectCentred(const forms::Window& window) {
    const Place outer = OuterOf(Handle(window));
    const forms::Point centred =
        forms::CentredPosition(forms::PrimaryScreenSize(), {outer.width, outer.height});
    EXPECT_EQ(outer.left, centred.x) << "centred by its outer size";
    EXPECT_EQ(outer.top, centred.y);
}

class Windows : public ProgramFixture {};

TEST_F(Windows, MainWindowMatchesItsTable) {
    Start();
    const HWND form1 = Handle(*ui::Form1);
    EXPECT_EQ(Text(form1), "Quorvex USB Temperature Controller Upgrade Utility");
    EXPECT_EQ(ClientOf(form1), (Place{0, 0, 509, 211}));
    const LONG style = Style(form1);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) << "fixed dialog";
    EXPECT_TRUE(ExStyle(form1) & WS_EX_DLGMODALFRAME);
    EXPECT_EQ(GetClassLongPtrW(form1, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
    ExpectCentred(*ui::Form1);

    ExpectControls(*ui::Form1,
                   {
                       {"Label1", "Static", {24, 190, 289, 13}, "", true},
                       {"Button1", "Button", {296, 128, 129, 41}, "Upgrade", false},
                       {"Button2", "Button", {408, 24, 65, 25}, "About", true},
                       {"WebBrowser1", "ThermaportPageFetcher", {512, 234, 300, 150}, "", true},
                       {"Button3", "Button", {88, 128, 137, 41}, "Look for Device", true},
                   },
                   {"MS Sans Serif", -11, DEFAULT_CHARSET});
    const Place fetcher = PlaceOf(Handle(*ui::Form1->WebBrowser1));
    EXPECT_TRUE(fetcher.left >= 509 || fetcher.top >= 211)
        << "the page fetcher lies wholly outside the client area";
    EXPECT_EQ(ZOrder(*ui::Form1),
              (std::vector<std::string>{"Button1", "Button2", "WebBrowser1", "Button3", "Label1"}))
        << "tab order first";
}

TEST_F(Windows, MainWindowTabSkipsTheDisabledUpgradeAndTheHiddenFetcher) {
    Start();
    const auto name = [](HWND hwnd) { return NameIn(*ui::Form1, hwnd); };
    EXPECT_EQ(TabVisits(Handle(*ui::Form1->Button2), 2, name),
              (std::vector<std::string>{"Button2", "Button3", "Button2"}));
    ui::Form1->Button1->SetEnabled(true);
    EXPECT_EQ(TabVisits(Handle(*ui::Form1->Button1), 3, name),
              (std::vector<std::string>{"Button1", "Button2", "Button3", "Button1"}));
}

TEST_F(Windows, AboutWindowMatchesItsTable) {
    Start();
    const HWND form2 = Handle(*ui::Form2);
    EXPECT_FALSE(ui::Form2->Visible()) << "created hidden";
    EXPECT_EQ(Text(form2), "About");
    EXPECT_EQ(ClientOf(form2), (Place{0, 0, 458, 247}));
    const LONG style = Style(form2);
    EXPECT_EQ(style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    EXPECT_EQ(GetClassLongPtrW(form2, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
    ExpectCentred(*ui::Form2);

    const std::string memo =
        "Thermaport\r\n"
        "This program updates the USB settings for Quorvex USB \r\n"
        "Temperature controllers for use with Window 10. This\r\n"
        "program is used on an older system that has USB drivers\r\n"
        "installed and communicates with the controller. Once this\r\n"
        "program is run, the controller can be used on old and new\r\n"
        "computers.\r\n"
        "\r\n"
        "Version 1.0  Copyright (c) 2026 Quorvex";
    ExpectControls(*ui::Form2,
                   {
                       {"Button1", "Button", {168, 200, 75, 25}, "OK", true},
                       {"Button2", "Button", {304, 200, 123, 25}, "Quorvex", true},
                       {"Memo1", "Edit", {80, 24, 305, 137}, memo.c_str(), true},
                   },
                   {"Tahoma", -11, DEFAULT_CHARSET});
    const LONG memoStyle = Style(Handle(*ui::Form2->Memo1));
    EXPECT_TRUE(memoStyle & ES_MULTILINE);
    EXPECT_FALSE(memoStyle & (WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL | ES_READONLY));
    // The nine lines fit the box as designed: none wraps.
    EXPECT_EQ(SendMessageW(Handle(*ui::Form2->Memo1), EM_GETLINECOUNT, 0, 0), 9);

    const auto name = [](HWND hwnd) { return NameIn(*ui::Form2, hwnd); };
    ui::Form2->Show();
    EXPECT_EQ(TabVisits(Handle(*ui::Form2->Button1), 3, name),
              (std::vector<std::string>{"Button1", "Button2", "Memo1", "Button1"}));
    EXPECT_EQ(Text(Handle(*ui::Form2->Memo1)), memo) << "Tab typed nothing";
}

// --- the user's flows -----------------------------------------------------------

class UserFlows : public ProgramFixture {};

TEST_F(UserFlows, LookForDeviceThenUpgradeRewritesOnlyTheProductId) {
    const sim::ChipId chip = sim::attach(sim::makeControllerImage());
    const auto before = sim::image(chip);
    Start();
    std::vector<std::string> behind;
    boxes.whileShown = [&](const forms::Box& box) {
        behind.push_back(box.text + " | status '" + ui::Form1->Label1->Caption() + "' | upgrade " +
                         (ui::Form1->Button1->Enabled() ? "on" : "off"));
    };
    Press(ui::Form1->Button1);
    EXPECT_TRUE(boxes.boxes.empty()) << "Upgrade cannot be pressed before a search";

    Press(ui::Form1->Button3);
    Press(ui::Form1->Button1);
    EXPECT_EQ(testing_support::WithoutGuidance(boxes.boxes),
              (Boxes{Information("Found Controller: USB Temperature Controller"),
                     Information("Old USB Configuration found"), Information("Upgraded")}));
    // Then, last, one more box: what to do now.
    ASSERT_EQ(boxes.boxes.size(), 4u);
    EXPECT_TRUE(testing_support::IsGuidance(boxes.boxes.back()));
    EXPECT_TRUE(testing_support::OneSaying(testing_support::GuidanceTexts(boxes.boxes),
                                           {"Unplug it and plug it back in now"}));
    behind.pop_back();
    EXPECT_EQ(behind, (std::vector<std::string>{
                          "Found Controller: USB Temperature Controller | status '' | upgrade off",
                          "Old USB Configuration found | status '54464' | upgrade on",
                          "Upgraded | status '54464' | upgrade on",
                      }));
    EXPECT_EQ(Text(Handle(*ui::Form1->Label1)), "54464");
    EXPECT_EQ(testsupport::ChangedBytes(before, sim::image(chip)),
              testsupport::kProductIdAndChecksum);
}

struct BoxCall {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};
std::vector<BoxCall>* boxCalls = nullptr;
int WINAPI RecordMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    boxCalls->push_back({owner, forms::win32::Utf8(text), forms::win32::Utf8(caption), type});
    return IDOK;
}

TEST_F(UserFlows, DriverFailureShowsTheErrorBoxThenTheWorkflowsMessageAsMessageBoxCalls) {
    std::vector<BoxCall> seen;
    boxCalls = &seen;
    forms::SetBoxPresenter(nullptr);  // the real presenter, with MessageBoxW swapped
    forms::win32::SetMessageBoxFunction(RecordMessageBox);
    Start();
    SetActiveWindow(Handle(*ui::Form1));
    sim::failNext(sim::Call::ListDevices, FT_IO_ERROR);
    Press(ui::Form1->Button3);
    forms::win32::SetMessageBoxFunction(nullptr);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "GetFTDeviceCount - General IO error...");
    EXPECT_EQ(seen[0].caption, "Error");
    EXPECT_EQ(seen[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(seen[1].text, "No USB Controller found");
    EXPECT_EQ(seen[1].caption, "win32_windows_test");
    EXPECT_EQ(seen[1].type, static_cast<UINT>(MB_OK));
    // What to do now: a box of its own, no icon.
    EXPECT_EQ(seen[2].caption, forms::kGuidanceCaption);
    EXPECT_EQ(seen[2].type, static_cast<UINT>(MB_OK));
    EXPECT_NE(seen[2].text.find("No FTDI device was found"), std::string::npos) << seen[2].text;
    for (const BoxCall& call : seen) EXPECT_EQ(call.owner, Handle(*ui::Form1)) << call.text;
}

// --- the hand-over ------------------------------------------------------------------

std::vector<std::string>* showLog = nullptr;
LRESULT CALLBACK RecordShows(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_SHOWWINDOW && showLog != nullptr) {
        const char* name = call->hwnd == Handle(*ui::Form1)   ? "Form1"
                           : call->hwnd == Handle(*ui::Form2) ? "Form2"
                                                              : nullptr;
        if (name != nullptr) {
            showLog->push_back(std::string(name) + (call->wParam ? " shown" : " hidden"));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

class HandOver : public ProgramFixture {
protected:
    // A main window with something to lose: a device found and upgraded.
    void StartAfterAnUpgrade() {
        sim::attach(sim::makeControllerImage());
        Start();
        Press(ui::Form1->Button3);
        Press(ui::Form1->Button1);
        ASSERT_EQ(ui::Form1->Label1->Caption(), "54464");
        showLog = &log;
        hook_ = SetWindowsHookExW(WH_CALLWNDPROC, RecordShows, nullptr, GetCurrentThreadId());
    }
    void TearDown() override {
        if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
        showLog = nullptr;
        ProgramFixture::TearDown();
    }
    void ExpectMainWindowAsLeft() {
        EXPECT_TRUE(ui::Form1->Visible());
        EXPECT_FALSE(ui::Form2->Visible());
        EXPECT_EQ(ui::Form1->Label1->Caption(), "54464");
        EXPECT_TRUE(ui::Form1->Button1->Enabled());
    }
    std::vector<std::string> log;
    HHOOK hook_ = nullptr;
};

TEST_F(HandOver, AboutThenOkReturnsToTheMainWindowAsItWas) {
    StartAfterAnUpgrade();
    Press(ui::Form1->Button2);
    EXPECT_TRUE(ui::Form2->Visible());
    EXPECT_FALSE(ui::Form1->Visible());
    EXPECT_EQ(log, (std::vector<std::string>{"Form2 shown", "Form1 hidden"}));
    Press(ui::Form2->Button1);
    ExpectMainWindowAsLeft();
    EXPECT_EQ(log, (std::vector<std::string>{"Form2 shown", "Form1 hidden", "Form2 hidden",
                                             "Form1 shown"}));
}

TEST_F(HandOver, TheAboutCloseBoxDoesWhatOkDoes) {
    StartAfterAnUpgrade();
    Press(ui::Form1->Button2);
    SendMessageW(Handle(*ui::Form2), WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump(0);
    ExpectMainWindowAsLeft();
    EXPECT_EQ(log, (std::vector<std::string>{"Form2 shown", "Form1 hidden", "Form2 hidden",
                                             "Form1 shown"}));
    Press(ui::Form1->Button2);
    EXPECT_TRUE(ui::Form2->Visible()) << "hidden, not destroyed";
    EXPECT_FALSE(ui::Form1->Visible());
}

// --- the web-site button ----------------------------------------------------------------

struct ShellCall {
    HWND owner;
    std::string verb;
    std::string file;
    bool noParameters;
    bool noDirectory;
    INT show;
};
std::vector<ShellCall>* shellCalls = nullptr;
HINSTANCE WINAPI RecordShell(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                             LPCWSTR directory, INT show) {
    shellCalls->push_back({owner, forms::win32::Utf8(verb), forms::win32::Utf8(file),
                           parameters == nullptr, directory == nullptr, show});
    // As the shell answers when no browser is registered.
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_NOASSOC));
}

TEST_F(HandOver, TheWebSiteButtonAsksTheShellAtEveryPressAndIgnoresTheAnswer) {
    std::vector<ShellCall> calls;
    shellCalls = &calls;
    web::SetShellExecuteFunction(RecordShell);
    ui::FormServices services = QuietServices();
    services.openUrl = ui::FormServices{}.openUrl;  // the real opener
    Start(services);
    Press(ui::Form1->Button2);
    const Place where = OuterOf(Handle(*ui::Form2));
    for (int press = 0; press < 3; ++press) Press(ui::Form2->Button2);
    web::SetShellExecuteFunction(nullptr);

    ASSERT_EQ(calls.size(), 3u);
    for (const ShellCall& call : calls) {
        EXPECT_EQ(call.owner, Handle(*ui::Form2)) << "the About window owns the request";
        EXPECT_EQ(call.verb, "open");
        EXPECT_EQ(call.file, "https://" + services.makerHost) << "the home page, no path";
        EXPECT_TRUE(call.noParameters);
        EXPECT_TRUE(call.noDirectory);
        EXPECT_EQ(call.show, SW_SHOW);
    }
    EXPECT_TRUE(boxes.boxes.empty()) << "the shell's answer is never reported";
    EXPECT_TRUE(ui::Form2->Visible());
    EXPECT_EQ(OuterOf(Handle(*ui::Form2)), where);
}

}  // namespace
