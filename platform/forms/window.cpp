#include "window.h"

#include <algorithm>
#include <exception>

#include "message_boxes.h"

namespace forms {

Control& Window::FindControl(std::string_view name) const {
    auto it = std::find_if(controls_.begin(), controls_.end(),
                           [name](const auto& control) { return control->Name() == name; });
    if (it == controls_.end()) {
        throw LayoutError(std::string(layout_.name) + " has no control " + std::string(name));
    }
    return **it;
}

void Window::CentreOnScreen() {
    const Point position = CentredPosition(PrimaryScreenSize(), OuterSize());
    // Left first, then Top: the order the design sets them in.
    SetLeft(position.x);
    SetTop(position.y);
}

void Window::RunCreateHandler() {
    if (!onCreate_) return;
    try {
        onCreate_();
    } catch (const std::exception& error) {
        ShowToolkitErrorBox(error.what());
    }
}

}  // namespace forms
