// A window's layout declared as constant data: the frame, caption, client
// size, colour and font of the window, and every control with its place,
// tab order, caption and click handler name. A Window (window.h) is built
// from it by the toolkit backend.
#pragma once

#include <span>
#include <string_view>

namespace forms {

enum class FrameKind {
    // Fixed size; of the caption-bar buttons only the system menu and close.
    FixedDialog,
    // Resizable; system menu, minimise, maximise and close.
    Sizeable,
};

enum class ControlKind {
    Label,        // static text
    PushButton,   // push button, fires its click handler
    Memo,         // multi-line editable text box
    PageFetcher,  // the hidden web page loader: renders nothing
};

// The window colour; only the one the windows use so far.
enum class ColourRole { ButtonFace };

struct FontSpec {
    std::string_view family;
    // Negative: character (em) height in pixels, as -11 gives 11-pixel
    // characters. Positive cell heights are not supported.
    int height;
};

constexpr int kNoTabStop = -1;

struct ControlSpec {
    ControlKind kind;
    std::string_view name;
    int left;
    int top;
    int width;
    int height;
    int tabOrder = kNoTabStop;
    std::string_view caption = {};
    // Memo only: the preset lines.
    std::span<const std::string_view> lines = {};
    bool enabled = true;
    // Label only: grow to fit the caption.
    bool autoSize = false;
    // Memo only: wrap lines at the box's width; show scroll bars.
    bool wordWrap = true;
    bool scrollBars = false;
    // PushButton only: the click handler's name in the form's table.
    std::string_view onClick = {};
};

struct FormLayout {
    std::string_view name;  // Form1
    std::string_view caption;
    int clientWidth;
    int clientHeight;
    FrameKind frame;
    ColourRole colour;
    FontSpec font;
    std::span<const ControlSpec> controls;  // in creation order
    // Run once the window and its controls exist.
    std::string_view onCreate = {};
    // Run when the user closes the window by its close box (or Close()),
    // after the window has been hidden.
    std::string_view onClose = {};
};

}  // namespace forms
