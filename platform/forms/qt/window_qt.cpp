// Window and controls over Qt 6 Widgets.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWindow>
#include <utility>

#include "font_substitutes.h"
#include "hidden_page_fetcher.h"
#include "qt_native.h"
#include "x11_frame_extents.h"

namespace forms {
namespace {

using qt::ToQString;

bool deferCostlyControls = false;
std::vector<QPointer<Window::Native>> windowsWithDeferredControls;

QWidget* MakeMemo(const ControlSpec& spec, QWidget& window) {
    auto* memo = new QPlainTextEdit(&window);
    QStringList lines;
    for (std::string_view line : spec.lines) {
        lines << ToQString(line);
    }
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    // Tab moves to the next control rather than typing a tab.
    memo->setTabChangesFocus(true);
    memo->setLineWrapMode(spec.wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    const auto policy = spec.scrollBars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    memo->setHorizontalScrollBarPolicy(policy);
    memo->setVerticalScrollBarPolicy(policy);
    return memo;
}

QWidget* MakeControl(const ControlSpec& spec, QWidget& window, const HandlerTable& handlers,
                     const FormLayout& layout) {
    switch (spec.kind) {
        case ControlKind::Label: {
            auto* label = new QLabel(ToQString(spec.caption), &window);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case ControlKind::PushButton: {
            auto* button = new QPushButton(ToQString(spec.caption), &window);
            // Return and Enter click the focused button as Space does; Qt does
            // that only for auto-default buttons, which outside a dialog must
            // be asked for.
            button->setAutoDefault(true);
            if (auto handler = LookUpHandler(layout, handlers, spec.onClick)) {
                QObject::connect(button, &QPushButton::clicked, &window,
                                 [handler = std::move(handler)] { handler(); });
            }
            return button;
        }
        case ControlKind::Memo:
            return MakeMemo(spec, window);
        case ControlKind::PageFetcher:
            return new web::HiddenPageFetcher(&window);
    }
    throw LayoutError("unknown control kind for " + std::string(spec.name));
}

std::unique_ptr<Control> Adopt(const ControlSpec& spec, QWidget* widget) {
    auto native = std::make_unique<Control::Native>(Control::Native{widget});
    switch (spec.kind) {
        case ControlKind::Label:
            return std::make_unique<Label>(spec, std::move(native));
        case ControlKind::PushButton:
            return std::make_unique<Button>(spec, std::move(native));
        case ControlKind::Memo:
            return std::make_unique<Memo>(spec, std::move(native));
        case ControlKind::PageFetcher:
            return std::make_unique<PageFetcher>(spec, std::move(native));
    }
    throw LayoutError("unknown control kind for " + std::string(spec.name));
}

void SetTabOrder(const FormLayout& layout, QWidget& window,
                 const std::vector<std::unique_ptr<Control>>& controls) {
    // Qt skips controls that take no focus when ordering; the hidden ones
    // still get their place in the chain, and Tab still passes them by.
    std::vector<std::pair<QWidget*, Qt::FocusPolicy>> policies;
    for (const ControlSpec* stop : TabStops(layout)) {
        auto it = std::find_if(controls.begin(), controls.end(),
                               [stop](const auto& c) { return c->Name() == stop->name; });
        QWidget* control = (*it)->native().widget;
        policies.emplace_back(control, control->focusPolicy());
        if (control->focusPolicy() == Qt::NoFocus) control->setFocusPolicy(Qt::TabFocus);
    }
    // Qt 6.4 also ignores setTabOrder(first, ...) when `first` has inner
    // widgets (a text box) and ends the window's focus chain; a focusable
    // widget closing the chain while the order is set avoids that.
    auto* chainEnd = new QWidget(&window);
    chainEnd->setFocusPolicy(Qt::TabFocus);
    for (std::size_t i = 1; i < policies.size(); ++i) {
        QWidget::setTabOrder(policies[i - 1].first, policies[i].first);
    }
    delete chainEnd;
    for (const auto& [control, policy] : policies) control->setFocusPolicy(policy);
}

}  // namespace

void Window::Native::closeEvent(QCloseEvent* event) {
    event->accept();
    hide();
    if (onClose) onClose();
    if (endsTheProgram) QCoreApplication::quit();
}

namespace qt {

Qt::WindowFlags FrameFlags(FrameKind frame) {
    const Qt::WindowFlags common = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    switch (frame) {
        case FrameKind::FixedDialog:
            return common | Qt::MSWindowsFixedSizeDialogHint;
        case FrameKind::Sizeable:
            return common | Qt::WindowMinMaxButtonsHint;
    }
    return common;
}

QFont MakeFont(const FontSpec& spec) {
    InstallFontSubstitutes();
    QFont font(ToQString(spec.family));
    font.setPixelSize(-spec.height);
    return font;
}

}  // namespace qt

Control::Control(const ControlSpec& spec, std::unique_ptr<Native> native)
    : name_(spec.name), native_(std::move(native)) {}
Control::~Control() = default;

void Control::SetEnabled(bool enabled) { native_->widget->setEnabled(enabled); }
bool Control::Enabled() const { return native_->widget->isEnabled(); }

void Label::SetCaption(std::string_view text) {
    qt::Widget<QLabel>(*this).setText(ToQString(text));
}
std::string Label::Caption() const { return qt::Widget<QLabel>(*this).text().toStdString(); }

void PageFetcher::Navigate(std::string_view address) {
    qt::Widget<web::HiddenPageFetcher>(*this).Navigate(ToQString(address));
}

Window::Window(const FormLayout& layout, const HandlerTable& handlers) : layout_(layout) {
    CheckLayout(layout, handlers);
    onCreate_ = LookUpHandler(layout, handlers, layout.onCreate);
    native_ = std::make_unique<Native>();
    native_->onClose = LookUpHandler(layout, handlers, layout.onClose);

    QWidget& window = *native_;
    window.setObjectName(ToQString(layout.name));
    window.setWindowFlags(qt::FrameFlags(layout.frame));
    window.setWindowTitle(ToQString(layout.caption));
    if (layout.frame == FrameKind::FixedDialog) {
        window.setFixedSize(layout.clientWidth, layout.clientHeight);
    } else {
        window.resize(layout.clientWidth, layout.clientHeight);
    }
    QPalette palette = window.palette();
    switch (layout.colour) {
        case ColourRole::ButtonFace:
            palette.setColor(QPalette::Window, palette.color(QPalette::Button));
            break;
    }
    window.setPalette(palette);
    window.setFont(qt::MakeFont(layout.font));

    const auto place = [](QWidget& control, const ControlSpec& spec) {
        control.setObjectName(ToQString(spec.name));
        control.setGeometry(spec.left, spec.top, spec.width, spec.height);
        control.setEnabled(spec.enabled);
    };
    for (const ControlSpec& spec : layout.controls) {
        // A text box costs more to build than the rest of a window; while
        // deferring, a bare widget holds its place until it is built.
        const bool later = deferCostlyControls && spec.kind == ControlKind::Memo;
        QWidget* control =
            later ? new QWidget(&window) : MakeControl(spec, window, handlers, layout);
        place(*control, spec);
        if (auto* label = qobject_cast<QLabel*>(control); label != nullptr && spec.autoSize) {
            label->adjustSize();
        }
        controls_.push_back(Adopt(spec, control));
        if (!later) continue;
        control->setFocusPolicy(Qt::StrongFocus);
        native_->buildLater.push_back([this, &spec, place, index = controls_.size() - 1] {
            QWidget*& widget = controls_[index]->native().widget;
            QWidget* memo = MakeMemo(spec, *native_);
            place(*memo, spec);
            memo->stackUnder(widget);
            delete std::exchange(widget, memo);
            SetTabOrder(layout_, *native_, controls_);
        });
    }
    SetTabOrder(layout, window, controls_);
    if (!native_->buildLater.empty()) windowsWithDeferredControls.emplace_back(native_.get());
}

void Window::Native::BuildDeferredControls() {
    for (const auto& build : std::exchange(buildLater, {})) build();
}

namespace {
void CentreByTheFrameToCome(Window::Native& window);
}  // namespace

void Window::Native::setVisible(bool visible) {
    if (visible && !isVisible()) CentreByTheFrameToCome(*this);
    if (visible) BuildDeferredControls();
    QWidget::setVisible(visible);
}

void qt::SetDeferCostlyControls(bool defer) { deferCostlyControls = defer; }

void qt::BuildDeferredControls() {
    for (const QPointer<Window::Native>& window : std::exchange(windowsWithDeferredControls, {})) {
        if (window) window->BuildDeferredControls();
    }
}

Window::~Window() = default;

void Window::Show() { native_->show(); }
void Window::Hide() { native_->hide(); }
bool Window::Visible() const { return native_->isVisible(); }
void Window::Close() { native_->close(); }

Size Window::OuterSize() const {
    // The native window is made now so that a platform that knows its frame
    // up front reports it. Qt on X11 learns the frame only once the window
    // is mapped; before that the window manager is asked what it will be.
    (void)native_->winId();
    QSize outer = native_->frameGeometry().size();
    native_->centredBeforeTheFrameWasKnown.reset();
    if (!native_->isVisible() && outer == native_->size()) {
        const qt::FrameExtentsRequest request = qt::AskX11FrameExtents(*native_);
        native_->frameToCome = request.known;
        if (request.known) outer = outer.grownBy(*request.known);
        // The answer is not waited for here: the window is centred again
        // when it is first shown, and by then it has come.
        if (request.asked) native_->centredBeforeTheFrameWasKnown = QPoint();
    }
    return {outer.width(), outer.height()};
}

namespace {

// move() places the frame's top-left corner once Qt knows the frame. Before
// an X11 window is first mapped it places the client area's, and the window
// manager keeps the client there, so the frame to come is added.
QPoint FrameToClient(const Window::Native& window) {
    if (!window.frameToCome || window.frameGeometry() != window.geometry()) return {};
    return {window.frameToCome->left(), window.frameToCome->top()};
}

}  // namespace

// Left and Top place the frame's top-left corner, from the primary screen's.
void Window::SetLeft(int left) {
    const int x = qt::PrimaryScreenOrigin().x() + left + FrameToClient(*native_).x();
    native_->move(x, native_->y());
}
void Window::SetTop(int top) {
    const int y = qt::PrimaryScreenOrigin().y() + top + FrameToClient(*native_).y();
    native_->move(native_->x(), y);
    // A window not shown yet may see its place reset by events from the
    // window system before it is shown, and then be shown without one, left
    // to the window manager. Give the native window the place itself.
    if (QWindow* handle = native_->windowHandle(); handle != nullptr && !native_->isVisible()) {
        handle->setGeometry(native_->geometry());
    }
    if (native_->centredBeforeTheFrameWasKnown) {
        native_->centredBeforeTheFrameWasKnown = native_->geometry().topLeft();
    }
}

namespace {

// The centring, again, now that the window manager has told the frame.
void CentreByTheFrameToCome(Window::Native& window) {
    const auto placed = std::exchange(window.centredBeforeTheFrameWasKnown, std::nullopt);
    if (!placed || window.geometry().topLeft() != *placed) return;
    window.frameToCome = qt::AwaitX11FrameExtents(window);
    if (!window.frameToCome) return;
    const QSize outer = window.size().grownBy(*window.frameToCome);
    const Point centred = CentredPosition(PrimaryScreenSize(), {outer.width(), outer.height()});
    // The client area's place: Qt may or may not have learnt the frame by
    // now, and the client's place means the same either way.
    const QPoint client = qt::PrimaryScreenOrigin() + QPoint(centred.x, centred.y) +
                          QPoint(window.frameToCome->left(), window.frameToCome->top());
    window.setGeometry(QRect(client, window.size()));
    if (QWindow* handle = window.windowHandle()) handle->setGeometry(window.geometry());
}

}  // namespace

}  // namespace forms
