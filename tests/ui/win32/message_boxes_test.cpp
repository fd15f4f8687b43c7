// The message boxes as MessageBoxW calls: their texts, captions, icons and
// buttons, through the swapped-in function and once as the real box.
#include "message_boxes.h"

#include <gtest/gtest.h>

#include <optional>

#include "win32_probe.h"
#include "window.h"

namespace {

using forms::win32::Utf8;
using namespace win32_probe;

struct Call {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};
std::vector<Call>* calls = nullptr;

int WINAPI RecordMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    calls->push_back({owner, Utf8(text), Utf8(caption), type});
    return IDOK;
}

class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        calls = &seen;
        forms::win32::SetMessageBoxFunction(RecordMessageBox);
    }
    void TearDown() override { forms::win32::SetMessageBoxFunction(nullptr); }
    std::vector<Call> seen;
};

TEST_F(MessageBoxes, TitleIsTheProgramFileNameWithoutExtension) {
    EXPECT_EQ(forms::ApplicationTitle(), "win32_windows_test");
}

TEST_F(MessageBoxes, EachKindBecomesItsMessageBoxCall) {
    forms::ShowInformationBox("Found Controller: \xc3\xa9 & <b>x</b>");
    forms::ShowErrorBox("FT_EE_Read  - EEPROM read failed...");
    forms::ShowToolkitErrorBox("Cannot navigate to 'ftp://x'");
    ASSERT_EQ(seen.size(), 3u);
    struct Expected {
        const char* caption;
        UINT icon;
        const char* text;
    };
    const Expected expected[] = {
        {"win32_windows_test", 0, "Found Controller: \xc3\xa9 & <b>x</b>"},
        {"Error", MB_ICONERROR, "FT_EE_Read  - EEPROM read failed..."},
        {"win32_windows_test", MB_ICONERROR, "Cannot navigate to 'ftp://x'"},
    };
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(seen[i].caption, expected[i].caption);
        EXPECT_EQ(seen[i].text, expected[i].text);
        EXPECT_EQ(seen[i].type & MB_ICONMASK, expected[i].icon);
        EXPECT_EQ(seen[i].type & MB_TYPEMASK, static_cast<UINT>(MB_OK)) << "one OK button";
        // No window of the program is active here: modal to all of them.
        EXPECT_EQ(seen[i].owner, nullptr);
        EXPECT_EQ(seen[i].type & MB_MODEMASK, static_cast<UINT>(MB_TASKMODAL));
    }
}

TEST_F(MessageBoxes, TheActiveWindowOwnsTheBox) {
    static constexpr forms::ControlSpec kNone[] = {{.kind = forms::ControlKind::Label,
                                                    .name = "Label1",
                                                    .left = 0,
                                                    .top = 0,
                                                    .width = 10,
                                                    .height = 10}};
    static constexpr forms::FormLayout kLayout = {.name = "Owner",
                                                  .caption = "Owner",
                                                  .clientWidth = 100,
                                                  .clientHeight = 50,
                                                  .frame = forms::FrameKind::FixedDialog,
                                                  .colour = forms::ColourRole::ButtonFace,
                                                  .font = {"Tahoma", -11},
                                                  .controls = kNone};
    forms::Window window(kLayout, {});
    window.Show();
    SetActiveWindow(forms::win32::Handle(window));
    Pump(50);
    forms::ShowErrorBox("x");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].owner, forms::win32::Handle(window));
    EXPECT_EQ(seen[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
}

// --- the real box -------------------------------------------------------------

struct SeenBox {
    std::string caption;
    std::vector<std::string> texts;
    std::vector<std::string> buttons;
    bool icon = false;
};
std::optional<SeenBox>* realBox = nullptr;

BOOL CALLBACK FindBox(HWND hwnd, LPARAM found) {
    if (ClassOf(hwnd) == "#32770" && IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK ReadChild(HWND child, LPARAM seen) {
    auto& box = *reinterpret_cast<SeenBox*>(seen);
    if (!IsWindowVisible(child)) return TRUE;
    const std::string windowClass = ClassOf(child);
    if (lstrcmpiA(windowClass.c_str(), "Button") == 0) {
        box.buttons.push_back(Text(child));
    } else if (lstrcmpiA(windowClass.c_str(), "Static") == 0) {
        if ((Style(child) & SS_TYPEMASK) == SS_ICON) {
            box.icon = box.icon || SendMessageW(child, STM_GETICON, 0, 0) != 0;
        } else if (const std::string text = Text(child); !text.empty()) {
            box.texts.push_back(text);
        }
    }
    return TRUE;
}

// Runs inside the box's own modal loop: read the box, then press its OK.
void CALLBACK AnswerBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    if (box == nullptr) return;
    KillTimer(nullptr, timer);
    SeenBox seen;
    seen.caption = Text(box);
    EnumChildWindows(box, ReadChild, reinterpret_cast<LPARAM>(&seen));
    *realBox = seen;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

TEST(RealMessageBox, ShowsTextCaptionIconAndOneOkThenReturns) {
    struct Case {
        bool error;
        const char* caption;
        const char* text;
    };
    for (const Case c : {Case{false, "win32_windows_test", "Old USB Configuration found"},
                         Case{true, "Error", "GetFTDeviceCount - General IO error..."}}) {
        SCOPED_TRACE(c.text);
        std::optional<SeenBox> seen;
        realBox = &seen;
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerBox);
        if (c.error) {
            forms::ShowErrorBox(c.text);
        } else {
            forms::ShowInformationBox(c.text);
        }
        KillTimer(nullptr, timer);
        ASSERT_TRUE(seen.has_value()) << "no box came up";
        EXPECT_EQ(seen->caption, c.caption);
        EXPECT_EQ(seen->texts, std::vector<std::string>{c.text});
        EXPECT_EQ(seen->buttons, std::vector<std::string>{"OK"});
        EXPECT_EQ(seen->icon, c.error);
    }
}

}  // namespace
