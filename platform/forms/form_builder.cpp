#include "form_builder.h"

#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <algorithm>
#include <exception>
#include <set>

#include "font_substitutes.h"
#include "hidden_page_fetcher.h"
#include "message_boxes.h"

namespace forms {
namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Where(const FormLayout& layout, std::string_view what) {
    return std::string(layout.name) + ": " + std::string(what);
}

const std::function<void()>* FindHandler(const HandlerTable& handlers, std::string_view name) {
    auto it = std::find_if(handlers.begin(), handlers.end(),
                           [name](const HandlerEntry& entry) { return entry.name == name; });
    return it == handlers.end() ? nullptr : &it->handler;
}

const std::function<void()>& RequireHandler(const FormLayout& layout, const HandlerTable& handlers,
                                            std::string_view name) {
    const auto* handler = FindHandler(handlers, name);
    if (handler == nullptr || !*handler) {
        throw LayoutError(Where(layout, "the layout names handler " + std::string(name) +
                                            ", which the form does not provide"));
    }
    return *handler;
}

// Everything that can be wrong with a layout is found before a widget exists.
void CheckLayout(const FormLayout& layout, const HandlerTable& handlers) {
    if (layout.font.height >= 0) {
        throw LayoutError(Where(layout, "font height must be a negative character height"));
    }
    if (!layout.onCreate.empty()) {
        RequireHandler(layout, handlers, layout.onCreate);
    }
    std::set<std::string_view> names;
    std::set<int> tabOrders;
    for (const ControlSpec& control : layout.controls) {
        if (control.name.empty() || !names.insert(control.name).second) {
            throw LayoutError(Where(
                layout, "empty or repeated control name '" + std::string(control.name) + "'"));
        }
        if (control.tabOrder != kNoTabStop && !tabOrders.insert(control.tabOrder).second) {
            throw LayoutError(Where(layout, "repeated tab order at " + std::string(control.name)));
        }
        if (!control.onClick.empty()) {
            if (control.kind != ControlKind::PushButton) {
                throw LayoutError(Where(layout, std::string(control.name) +
                                                    " is not a button but has a click handler"));
            }
            RequireHandler(layout, handlers, control.onClick);
        }
    }
}

QWidget* MakeControl(const ControlSpec& spec, QWidget& window, const HandlerTable& handlers) {
    switch (spec.kind) {
        case ControlKind::Label: {
            auto* label = new QLabel(ToQString(spec.caption), &window);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case ControlKind::PushButton: {
            auto* button = new QPushButton(ToQString(spec.caption), &window);
            if (!spec.onClick.empty()) {
                // Copy: the table is the form's, the connection lives with the window.
                auto handler = *FindHandler(handlers, spec.onClick);
                QObject::connect(button, &QPushButton::clicked, &window,
                                 [handler = std::move(handler)] { handler(); });
            }
            return button;
        }
        case ControlKind::Memo: {
            auto* memo = new QPlainTextEdit(&window);
            QStringList lines;
            for (std::string_view line : spec.lines) {
                lines << ToQString(line);
            }
            memo->setPlainText(lines.join(QLatin1Char('\n')));
            // Tab moves to the next control rather than typing a tab.
            memo->setTabChangesFocus(true);
            memo->setLineWrapMode(spec.wordWrap ? QPlainTextEdit::WidgetWidth
                                                : QPlainTextEdit::NoWrap);
            const auto policy = spec.scrollBars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
            memo->setHorizontalScrollBarPolicy(policy);
            memo->setVerticalScrollBarPolicy(policy);
            return memo;
        }
        case ControlKind::PageFetcher:
            return new web::HiddenPageFetcher(&window);
    }
    throw LayoutError("unknown control kind for " + std::string(spec.name));
}

void SetTabOrder(const FormLayout& layout, QWidget& window) {
    std::vector<const ControlSpec*> stops;
    for (const ControlSpec& control : layout.controls) {
        if (control.tabOrder != kNoTabStop) stops.push_back(&control);
    }
    std::sort(stops.begin(), stops.end(),
              [](const ControlSpec* a, const ControlSpec* b) { return a->tabOrder < b->tabOrder; });
    // Qt skips controls that take no focus when ordering; the hidden ones
    // still get their place in the chain, and Tab still passes them by.
    std::vector<std::pair<QWidget*, Qt::FocusPolicy>> policies;
    for (const ControlSpec* stop : stops) {
        QWidget* control = &FindControlWidget(window, stop->name);
        policies.emplace_back(control, control->focusPolicy());
        if (control->focusPolicy() == Qt::NoFocus) control->setFocusPolicy(Qt::TabFocus);
    }
    // Qt 6.4 also ignores setTabOrder(first, ...) when `first` has inner
    // widgets (a text box) and ends the window's focus chain; a focusable
    // widget closing the chain while the order is set avoids that.
    auto* chainEnd = new QWidget(&window);
    chainEnd->setFocusPolicy(Qt::TabFocus);
    for (std::size_t i = 1; i < stops.size(); ++i) {
        QWidget::setTabOrder(policies[i - 1].first, policies[i].first);
    }
    delete chainEnd;
    for (const auto& [control, policy] : policies) control->setFocusPolicy(policy);
}

}  // namespace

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

void BuildForm(QWidget& window, const FormLayout& layout, const HandlerTable& handlers) {
    CheckLayout(layout, handlers);

    window.setObjectName(ToQString(layout.name));
    window.setWindowFlags(FrameFlags(layout.frame));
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
    window.setFont(MakeFont(layout.font));

    for (const ControlSpec& spec : layout.controls) {
        QWidget* control = MakeControl(spec, window, handlers);
        control->setObjectName(ToQString(spec.name));
        control->setGeometry(spec.left, spec.top, spec.width, spec.height);
        control->setEnabled(spec.enabled);
        if (auto* label = qobject_cast<QLabel*>(control); label != nullptr && spec.autoSize) {
            label->adjustSize();
        }
    }
    SetTabOrder(layout, window);
}

void RunCreateHandler(const FormLayout& layout, const HandlerTable& handlers) {
    if (layout.onCreate.empty()) return;
    const auto& handler = RequireHandler(layout, handlers, layout.onCreate);
    try {
        handler();
    } catch (const std::exception& error) {
        ShowToolkitErrorBox(QString::fromUtf8(error.what()));
    }
}

QWidget& FindControlWidget(const QWidget& window, std::string_view name) {
    auto* control = window.findChild<QWidget*>(ToQString(name), Qt::FindDirectChildrenOnly);
    if (control == nullptr) {
        throw LayoutError(window.objectName().toStdString() + " has no control " +
                          std::string(name));
    }
    return *control;
}

}  // namespace forms
