// Builds a window from its declared layout: frame, caption, client size,
// colour and font, then the controls with absolute geometry, the tab order
// and click handlers looked up by name in the form's handler table.
#pragma once

#include <QFont>
#include <QWidget>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "form_layout.h"

namespace forms {

// A layout that cannot be built: a handler name with no entry, a duplicate
// control name or tab order, a control looked up by a wrong name or kind.
class LayoutError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

struct HandlerEntry {
    std::string_view name;  // Button1Click
    std::function<void()> handler;
};
using HandlerTable = std::vector<HandlerEntry>;

// Build `layout` into `window`, an empty top-level widget. Every handler name
// the layout mentions is checked against `handlers` before anything is
// built; a missing one throws LayoutError. The create handler is not run:
// the form calls RunCreateHandler once its own members are set up.
void BuildForm(QWidget& window, const FormLayout& layout, const HandlerTable& handlers);

// Run the layout's create handler, if it names one. An exception escaping
// the handler is reported in the toolkit's error box and creation goes on.
void RunCreateHandler(const FormLayout& layout, const HandlerTable& handlers);

// The control `name` of a built window, as widget type T; LayoutError if it
// is missing or of another kind.
QWidget& FindControlWidget(const QWidget& window, std::string_view name);
template <class T>
T& FindControl(const QWidget& window, std::string_view name) {
    auto* control = qobject_cast<T*>(&FindControlWidget(window, name));
    if (control == nullptr) {
        throw LayoutError("control " + std::string(name) + " is not of the kind asked for");
    }
    return *control;
}

// The window flags of a frame kind, and the font of a font spec.
Qt::WindowFlags FrameFlags(FrameKind frame);
QFont MakeFont(const FontSpec& spec);

}  // namespace forms
