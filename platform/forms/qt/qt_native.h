// The Qt widgets behind the window API, for the Qt backend itself and for
// tests and tools that look at what Qt was given.
#pragma once

#include <QFont>
#include <QMessageBox>
#include <QWidget>
#include <functional>
#include <memory>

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
