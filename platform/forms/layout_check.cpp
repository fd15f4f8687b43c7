#include "layout_check.h"

#include <algorithm>
#include <set>

namespace forms {
namespace {

std::string Where(const FormLayout& layout, std::string_view what) {
    return std::string(layout.name) + ": " + std::string(what);
}

}  // namespace

std::function<void()> LookUpHandler(const FormLayout& layout, const HandlerTable& handlers,
                                    std::string_view name) {
    if (name.empty()) return {};
    auto it = std::find_if(handlers.begin(), handlers.end(),
                           [name](const HandlerEntry& entry) { return entry.name == name; });
    if (it == handlers.end() || !it->handler) {
        throw LayoutError(Where(layout, "the layout names handler " + std::string(name) +
                                            ", which the form does not provide"));
    }
    return it->handler;
}

void CheckLayout(const FormLayout& layout, const HandlerTable& handlers) {
    if (layout.font.height >= 0) {
        throw LayoutError(Where(layout, "font height must be a negative character height"));
    }
    (void)LookUpHandler(layout, handlers, layout.onCreate);
    (void)LookUpHandler(layout, handlers, layout.onClose);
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
            (void)LookUpHandler(layout, handlers, control.onClick);
        }
    }
}

std::vector<const ControlSpec*> TabStops(const FormLayout& layout) {
    std::vector<const ControlSpec*> stops;
    for (const ControlSpec& control : layout.controls) {
        if (control.tabOrder != kNoTabStop) stops.push_back(&control);
    }
    std::sort(stops.begin(), stops.end(),
              [](const ControlSpec* a, const ControlSpec* b) { return a->tabOrder < b->tabOrder; });
    return stops;
}

}  // namespace forms
