// The Qt widgets behind the window API, for the Qt backend itself and for
// tests and tools that look at what Qt was given.
#pragma once

#include <QFont>
#include <QMargins>
#include <QMessageBox>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "message_boxes.h"
#include "window.h"

namespace forms {

struct Control::Native {
    QWidget* widget;  // owned by the window's widget
};

struct Window::Native final : public QWidget {
    std::function<void()> onClose;
    // Set on the window Application::Run was given.
    bool endsTheProgram = false;
    // The frame the window manager will draw, learnt before the window is
    // first mapped, while Qt itself does not know it yet (X11).
    std::optional<QMargins> frameToCome;
    // The frame was asked for while centring and the window placed by its
    // client size meanwhile: where its client area was placed, to centre it again by its
    // real frame before it is first shown, if nothing moved it since.
    std::optional<QPoint> centredBeforeTheFrameWasKnown;
    // Controls not needed for the program's first frame, built after it or
    // when this window is shown, whichever comes first.
    std::vector<std::function<void()>> buildLater;
    void BuildDeferredControls();

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
};

namespace qt {

inline QWidget& Widget(const Window& window) { return window.native(); }

// The control's widget as T; LayoutError if it is of another kind.
template <class T = QWidget>
T& Widget(const Control& control) {
    auto* widget = qobject_cast<T*>(control.native().widget);
    if (widget == nullptr) {
        throw LayoutError("control " + std::string(control.Name()) +
                          " is not of the kind asked for");
    }
    return *widget;
}

// The primary screen's top-left corner in the desktop's coordinates: where
// a window's Left and Top are measured from, as on the system the windows
// were designed for. Not always 0,0 on a desktop of several screens.
QPoint PrimaryScreenOrigin();

// While on, windows built leave their costly controls (text boxes) to be
// built after the main window's first frame; BuildDeferredControls builds
// them in every window. The program's application object turns it on.
void SetDeferCostlyControls(bool defer);
void BuildDeferredControls();

// The window flags of a frame kind, and the font of a font spec.
Qt::WindowFlags FrameFlags(FrameKind frame);
QFont MakeFont(const FontSpec& spec);

// The QMessageBox for `box`: its caption, icon and plain text, one OK
// button, application modal. Split out so its settings can be checked.
std::unique_ptr<QMessageBox> MakeMessageBox(const Box& box, QWidget* parent = nullptr);

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace qt
}  // namespace forms
