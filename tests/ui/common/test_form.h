// The small window the window API tests build on every toolkit: a label,
// two push buttons (the first disabled), a memo and a page fetcher placed
// out of creation order so tab order and geometry are both exercised, and
// a handler table that counts what ran.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "form_layout.h"
#include "window.h"

namespace testing_support {

// What each toolkit's tests need to see differently: the texts that probe
// its own escaping and the font it has installed.
struct TestFormText {
    std::string_view caption;
    std::string_view fontFamily;
    std::string_view labelCaption = {};  // none: the label starts empty
    std::string_view otherCaption;       // Button2
    std::span<const std::string_view> memoLines;
};

constexpr std::array<forms::ControlSpec, 5> TestFormControls(const TestFormText& text) {
    using forms::ControlKind;
    return {{
        {.kind = ControlKind::Label,
         .name = "Label1",
         .left = 10,
         .top = 150,
         .width = 120,
         .height = 13,
         .caption = text.labelCaption},
        {.kind = ControlKind::PushButton,
         .name = "Button1",
         .left = 200,
         .top = 100,
         .width = 80,
         .height = 30,
         .tabOrder = 1,
         .caption = "Go",
         .enabled = false,
         .onClick = "Button1Click"},
        {.kind = ControlKind::PushButton,
         .name = "Button2",
         .left = 10,
         .top = 10,
         .width = 60,
         .height = 25,
         .tabOrder = 2,
         .caption = text.otherCaption,
         .onClick = "Button2Click"},
        {.kind = ControlKind::Memo,
         .name = "Memo1",
         .left = 80,
         .top = 20,
         .width = 100,
         .height = 60,
         .tabOrder = 0,
         .lines = text.memoLines},
        {.kind = ControlKind::PageFetcher,
         .name = "Fetcher1",
         .left = 310,
         .top = 200,
         .width = 50,
         .height = 40,
         .tabOrder = 3},
    }};
}

// `controls` must outlive the layout: keep both at namespace scope.
constexpr forms::FormLayout TestFormLayout(std::span<const forms::ControlSpec> controls,
                                           const TestFormText& text) {
    return {
        .name = "TestForm",
        .caption = text.caption,
        .clientWidth = 300,
        .clientHeight = 180,
        .frame = forms::FrameKind::FixedDialog,
        .colour = forms::ColourRole::ButtonFace,
        .font = {text.fontFamily, -11},
        .controls = controls,
        .onCreate = "FormCreate",
    };
}

// Counts the test form's handlers as they run.
struct Counters {
    int button1 = 0;
    int button2 = 0;
    int created = 0;
    forms::HandlerTable Table() {
        return {{"Button1Click", [this] { ++button1; }},
                {"Button2Click", [this] { ++button2; }},
                {"FormCreate", [this] { ++created; }}};
    }
};

}  // namespace testing_support
