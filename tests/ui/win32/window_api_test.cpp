// The window API over Win32: a window built from a layout, its frame and
// client size, the controls Windows made of it, tab order and the dialog
// keys, clicks, closing, centring and the message boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "common/test_form.h"
#include "message_boxes.h"
#include "recording_boxes.h"
#include "win32_probe.h"
#include "window.h"

namespace {

using forms::ControlKind;
using forms::ControlSpec;
using forms::FormLayout;
using forms::win32::Handle;
using testing_support::Counters;
using namespace win32_probe;

// Builds real windows from one compile-time layout and a table of counting handlers, then checks
// through their HWNDs what Windows made of them. The data is a chain of constants: these lines go
// into kText, kText into kControls, and both into kLayout, so a test that needs a variation
// changes its own copy. ControlHwnd turns a layout name into a window handle, which the probe
// functions then read or drive. Tests of keys and clicks show the window and pump messages before
// they act. The move-recording hook works through two globals that the centring test sets before
// it installs the hook.
constexpr std::array<std::string_view, 3> kMemoLines = {"first line ", "", "third \xc3\xa9 line"};

// UTF-8 beyond ASCII in the caption and memo, and an ampersand in the
// label, show the texts reach Windows as they were written.
constexpr testing_support::TestFormText kText = {
    .caption = "A test window \xe2\x80\x94 1",
    .fontFamily = "Tahoma",
    .labelCaption = "A & B",
    .otherCaption = "Other",
    .memoLines = kMemoLines,
};
// Order matters to the tests below: the build test pairs entry i with its own expected row i, and
// the auto-size test changes entry 0 as Label1.
constexpr auto kControls = testing_support::TestFormControls(kText);
constexpr FormLayout kLayout = testing_support::TestFormLayout(kControls, kText);

// An unknown name makes FindControl throw LayoutError, so a misspelt name ends the test there
// rather than handing a null handle to the probes.
HWND ControlHwnd(const forms::Window& window, std::string_view name) {
    return Handle(window.FindControl(name));
}

// Where the watched window was moved to, as each move happened.
std::vector<std::string>* moveLog = nullptr;
// The hook sees messages for all windows of the thread, so this picks out one. Set it together
// with moveLog, which is dereferenced on a match; the vector is a local of the test, so the hook
// has to be removed before that vector goes.
HWND movesOf = nullptr;
// A WH_CALLWNDPROC hook is shown sent messages before the window procedure gets them.
// WM_WINDOWPOSCHANGED is sent after a move has taken effect, so each entry is a place the window
// really took, in order; a move to 7, 9 is logged as "7,9".
LRESULT CALLBACK RecordMoves(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->hwnd == movesOf && call->message == WM_WINDOWPOSCHANGED) {
        const auto* pos = reinterpret_cast<WINDOWPOS*>(call->lParam);
        moveLog->push_back(std::to_string(pos->x) + "," + std::to_string(pos->y));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The LPARAM carries the address of the caller's int. Returning TRUE keeps the enumeration going;
// FALSE would stop it at the first window.
BOOL CALLBACK CountWindow(HWND, LPARAM counter) {
    ++*reinterpret_cast<int*>(counter);
    return TRUE;
}
// Counts the thread's top-level windows, hidden ones included. The thread may own windows that are
// not the test's, so compare a count before with a count after instead of expecting a fixed
// number.
int ThreadWindows() {
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

TEST(Win32Window, FrameAndExactClientSizeForEachFrameKind) {
    struct Case {
        forms::FrameKind frame;
        bool sizeable;
    };
    Counters counters;
    for (const Case c :
         {Case{forms::FrameKind::FixedDialog, false}, Case{forms::FrameKind::Sizeable, true}}) {
        // kLayout is constexpr and shared by the tests, so the frame is changed in a copy.
        FormLayout layout = kLayout;
        layout.frame = c.frame;
        forms::Window window(layout, counters.Table());
        const HWND hwnd = Handle(window);
        const LONG style = Style(hwnd);
        SCOPED_TRACE(c.sizeable ? "sizeable" : "fixed dialog");
        EXPECT_EQ(ClassOf(hwnd), "ThermaportForm");
        EXPECT_EQ(Text(hwnd), "A test window \xe2\x80\x94 1");
        // The layout's size is that of the client area, so 300 x 180 must hold for both frames
        // although their borders differ. A build that passed it as the outer size would come out
        // smaller here by the caption and borders.
        EXPECT_EQ(ClientOf(hwnd), (Place{0, 0, 300, 180}));
        EXPECT_FALSE(window.Visible()) << "built hidden";
        EXPECT_TRUE(style & WS_CAPTION);
        EXPECT_TRUE(style & WS_SYSMENU) << "system menu and close box";
        // One flag drives these four checks: the thick frame and the minimize and maximize boxes
        // go with the sizeable frame, the modal dialog edge with the fixed one.
        EXPECT_EQ((style & WS_THICKFRAME) != 0, c.sizeable);
        EXPECT_EQ((style & WS_MINIMIZEBOX) != 0, c.sizeable);
        EXPECT_EQ((style & WS_MAXIMIZEBOX) != 0, c.sizeable);
        EXPECT_EQ((ExStyle(hwnd) & WS_EX_DLGMODALFRAME) != 0, !c.sizeable);
        // A class background may be a system colour index plus one in place of a brush handle; the
        // one is added so that index 0 does not read as "no brush".
        EXPECT_EQ(GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1)
            << "button-face colour";
        // The window still has its client size once shown.
        window.Show();
        Pump(50);
        EXPECT_EQ(ClientOf(hwnd), (Place{0, 0, 300, 180}));
    }
}

TEST(Win32Window, BuildsEveryControlWhereTheLayoutPutsIt) {
    Counters counters;
    forms::Window window(kLayout, counters.Table());
    struct Expected {
        const char* name;
        const char* windowClass;
        const char* text;
    };
    // Rows follow the order of kControls, since the loop takes both by the same index. The memo's
    // three lines are joined with CR LF, so the empty middle line shows as two breaks in a row,
    // and the trailing space of the first line is kept.
    const Expected expected[] = {
        {"Label1", "Static", "A & B"},
        {"Button1", "Button", "Go"},
        {"Button2", "Button", "Other"},
        {"Memo1", "Edit", "first line \r\n\r\nthird \xc3\xa9 line"},
        {"Fetcher1", "ThermaportPageFetcher", ""},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Expected& e = expected[i];
        const ControlSpec& spec = kControls[i];
        SCOPED_TRACE(e.name);
        const HWND hwnd = ControlHwnd(window, e.name);
        EXPECT_EQ(GetParent(hwnd), Handle(window));
        // Window class names are not case-sensitive in Windows, so the comparison ignores case.
        EXPECT_STRCASEEQ(ClassOf(hwnd).c_str(), e.windowClass);
        EXPECT_EQ(Text(hwnd), e.text);
        EXPECT_EQ(PlaceOf(hwnd), (Place{spec.left, spec.top, spec.width, spec.height}));
        EXPECT_EQ(IsWindowEnabled(hwnd) != FALSE, spec.enabled);
        EXPECT_EQ(window.FindControl(e.name).Enabled(), spec.enabled);
        // The fetcher shows no text and keeps no font.
        if (spec.kind != ControlKind::PageFetcher) {
            // A negative height asks for a character height of 11 pixels instead of a cell height.
            // This is the font as requested, so it holds even where Tahoma is not installed.
            EXPECT_EQ(FontOf(hwnd), (Font{"Tahoma", -11, DEFAULT_CHARSET}));
        }
    }
    // The text check above cannot show this: the control returns "A & B" with or without the
    // style, but without it the ampersand would be taken as a prefix mark when drawn.
    EXPECT_EQ(Style(ControlHwnd(window, "Label1")) & SS_NOPREFIX, SS_NOPREFIX)
        << "an ampersand is text";
    // Button types are values in the low bits, not separate flags, and BS_PUSHBUTTON is 0, so the
    // type has to be masked out and compared.
    EXPECT_EQ(Style(ControlHwnd(window, "Button1")) & BS_TYPEMASK, BS_PUSHBUTTON);
    const LONG memo = Style(ControlHwnd(window, "Memo1"));
    EXPECT_TRUE(memo & ES_MULTILINE);
    EXPECT_FALSE(memo & (WS_VSCROLL | WS_HSCROLL)) << "no scroll bars";
    EXPECT_FALSE(memo & ES_AUTOHSCROLL) << "wrapped at its width";
    EXPECT_FALSE(memo & ES_READONLY);

    EXPECT_NO_THROW(window.Find<forms::Memo>("Memo1"));
    EXPECT_NO_THROW(window.Find<forms::PageFetcher>("Fetcher1"));
    // Two ways to fail with the same exception: a control that exists but is of another kind, and
    // a name the layout lacks.
    EXPECT_THROW(window.Find<forms::Label>("Button1"), forms::LayoutError);
    EXPECT_THROW(window.FindControl("Button9"), forms::LayoutError);
    EXPECT_EQ(counters.created, 0) << "the create handler runs only when the form asks";
}

TEST(Win32Window, LabelCaptionRoundTripsUnicode) {
    Counters counters;
    forms::Window window(kLayout, counters.Table());
    auto& label = window.Find<forms::Label>("Label1");
    label.SetCaption("54464 \xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(label.Caption(), "54464 \xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(Text(ControlHwnd(window, "Label1")), "54464 \xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(PlaceOf(ControlHwnd(window, "Label1")), (Place{10, 150, 120, 13}))
        << "no automatic size";
}

TEST(Win32Window, AnAutoSizedLabelTakesTheSizeOfItsCaption) {
    ControlSpec controls[std::size(kControls)];
    std::copy(std::begin(kControls), std::end(kControls), controls);
    // Entry 0 is Label1. The changed table is a local declared before the window, so it outlives
    // the window built from it.
    controls[0].autoSize = true;
    FormLayout layout = kLayout;
    layout.controls = controls;
    Counters counters;
    forms::Window window(layout, counters.Table());
    const HWND label = ControlHwnd(window, "Label1");
    HDC dc = GetDC(label);
    // A fresh device context holds the system font, so the label's own font must be selected or
    // the text would be measured in the wrong face. The old font goes back before the context is
    // released.
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE text{};
    GetTextExtentPoint32W(dc, L"A & B", 5, &text);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    // Only the size follows the caption; left and top stay at the layout's 10, 150.
    EXPECT_EQ(PlaceOf(label), (Place{10, 150, text.cx, text.cy}));
}

TEST(Win32Window, TabFollowsTheTableAndPassesDisabledAndHiddenControls) {
    Counters counters;
    forms::Window window(kLayout, counters.Table());
    window.Show();
    Pump(50);
    // Reports focus by layout name, because both buttons share a window class and captions could
    // change. A window outside the table gives "<other>", which fails the comparison visibly.
    const auto name = [&](HWND hwnd) {
        for (const ControlSpec& spec : kControls) {
            if (ControlHwnd(window, spec.name) == hwnd) return std::string(spec.name);
        }
        return std::string("<other>");
    };
    // Kept for comparison afterwards: a multi-line edit accepts a tab character if the key reaches
    // it as ordinary input instead of moving the focus.
    const std::string memoText = Text(ControlHwnd(window, "Memo1"));
    EXPECT_EQ(TabVisits(ControlHwnd(window, "Memo1"), 2, name),
              (std::vector<std::string>{"Memo1", "Button2", "Memo1"}))
        << "the disabled Button1 and the fetcher are passed by";
    EXPECT_EQ(Text(ControlHwnd(window, "Memo1")), memoText) << "Tab typed into the memo";

    window.Find<forms::Button>("Button1").SetEnabled(true);
    // Three presses give four entries, the start included. Button1 takes its place between the
    // memo and Button2 as soon as it is enabled, with no rebuild of the window.
    EXPECT_EQ(TabVisits(ControlHwnd(window, "Memo1"), 3, name),
              (std::vector<std::string>{"Memo1", "Button1", "Button2", "Memo1"}));
    EXPECT_FALSE(Style(ControlHwnd(window, "Label1")) & WS_TABSTOP);
    EXPECT_FALSE(Style(ControlHwnd(window, "Fetcher1")) & WS_TABSTOP);
}

TEST(Win32Window, ReturnAndSpacePressTheFocusedButtonOnly) {
    Counters counters;
    forms::Window window(kLayout, counters.Table());
    window.Show();
    Pump(50);
    SetFocus(ControlHwnd(window, "Button2"));
    PressKey(VK_RETURN);
    EXPECT_EQ(counters.button2, 1);
    EXPECT_EQ(counters.button1, 0);
    // Return in the memo is a new line there, not a click.
    SetFocus(ControlHwnd(window, "Memo1"));
    PressKey(VK_RETURN);
    // The count staying at 1 shows that Return in the memo did not fall through to a button as a
    // default click.
    EXPECT_EQ(counters.button2, 1);
    EXPECT_EQ(counters.button1, 0);
}

TEST(Win32Window, ClicksReachTheNamedHandlerOnlyWhenEnabled) {
    Counters counters;
    forms::Window window(kLayout, counters.Table());
    window.Show();
    Pump(50);
    // Two clicks must give exactly two calls, so a handler wired twice or a lost click would show
    // in the count.
    SendMessageW(ControlHwnd(window, "Button2"), BM_CLICK, 0, 0);
    SendMessageW(ControlHwnd(window, "Button2"), BM_CLICK, 0, 0);
    SendMessageW(ControlHwnd(window, "Button1"), BM_CLICK, 0, 0);  // disabled
    Pump(20);
    EXPECT_EQ(counters.button2, 2);
    EXPECT_EQ(counters.button1, 0);
    window.Find<forms::Button>("Button1").SetEnabled(true);
    EXPECT_TRUE(IsWindowEnabled(ControlHwnd(window, "Button1")));
    SendMessageW(ControlHwnd(window, "Button1"), BM_CLICK, 0, 0);
    Pump(20);
    EXPECT_EQ(counters.button1, 1);
}

TEST(Win32Window, TheCloseBoxHidesTheWindowThenRunsItsCloseHandler) {
    Counters counters;
    std::vector<std::string> seen;
    // The handler table must exist before the window, so the handler reaches the window through
    // this pointer. It is set right after construction and before the first close.
    forms::Window* closing = nullptr;
    forms::HandlerTable handlers = counters.Table();
    handlers.push_back(
        {"FormClose",
         [&] { seen.push_back(closing->Visible() ? "closed while visible" : "closed, hidden"); }});
    FormLayout layout = kLayout;
    layout.onClose = "FormClose";
    forms::Window window(layout, handlers);
    closing = &window;
    window.Show();
    SendMessageW(Handle(window), WM_SYSCOMMAND, SC_CLOSE, 0);  // the close box
    // Shown again so that Close() also starts from a visible window; both routes must hide it
    // before the handler looks, which gives two equal entries.
    window.Show();
    window.Close();
    EXPECT_EQ(seen, (std::vector<std::string>{"closed, hidden", "closed, hidden"}));
    EXPECT_TRUE(IsWindow(Handle(window))) << "hidden, not destroyed";
    EXPECT_FALSE(window.Visible());
}

TEST(Win32Window, CentresByItsOuterSizeLeftBeforeTop) {
    Counters counters;
    forms::Window window(kLayout, counters.Table());
    const HWND hwnd = Handle(window);
    std::vector<std::string> moves;
    moveLog = &moves;
    movesOf = hwnd;
    const HHOOK hook =
        SetWindowsHookExW(WH_CALLWNDPROC, RecordMoves, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    // A known start makes the order of the two moves readable: a first entry ending in ",9" has
    // the new left with the old top. The hook logs this move too, so the log is cleared before
    // centring.
    SetWindowPos(hwnd, nullptr, 7, 9, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    moves.clear();
    window.CentreOnScreen();
    UnhookWindowsHookEx(hook);

    const forms::Size screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    EXPECT_EQ(forms::PrimaryScreenSize(), screen);
    const Place outer = OuterOf(hwnd);
    EXPECT_GT(outer.width, 300) << "the frame counts";
    const forms::Point centred = forms::CentredPosition(screen, {outer.width, outer.height});
    EXPECT_EQ(outer.left, centred.x);
    EXPECT_EQ(outer.top, centred.y);
    // Setting both coordinates in one call would leave a single entry, and setting the top first
    // would start with "7,".
    EXPECT_EQ(moves, (std::vector<std::string>{
                         std::to_string(centred.x) + ",9",
                         std::to_string(centred.x) + "," + std::to_string(centred.y)}))
        << "Left is set before Top";
}

TEST(Win32Window, LayoutErrorsStopTheBuildBeforeAnyWindowExists) {
    Counters counters;
    forms::HandlerTable missing = counters.Table();
    missing.erase(missing.begin());  // Button1Click
    const int before = ThreadWindows();
    // A try block is used because the message is checked too: it must name the missing handler.
    // Reaching the line after the constructor is itself a failure.
    try {
        forms::Window window(kLayout, missing);
        ADD_FAILURE() << "no error";
    } catch (const forms::LayoutError& error) {
        EXPECT_NE(std::string(error.what()).find("Button1Click"), std::string::npos);
    }
    EXPECT_EQ(ThreadWindows(), before);
}

TEST(Win32Window, AnErrorEscapingTheCreateHandlerIsReportedAndCreationGoesOn) {
    testing_support::RecordingBoxes boxes;
    Counters counters;
    forms::HandlerTable handlers = counters.Table();
    // Relies on the create handler being the last entry of the table that Counters supplies; an
    // entry added after it would leave this throw unused.
    handlers.back().handler = [] { throw std::runtime_error("Cannot navigate to 'x'"); };
    forms::Window window(kLayout, handlers);
    EXPECT_NO_THROW(window.RunCreateHandler());
    // Stops the test if the count is wrong, since the next line reads the first box.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0], (forms::Box{forms::ApplicationTitle(), forms::BoxIcon::Error,
                                          "Cannot navigate to 'x'"}));
}

}  // namespace
