// The handler table a form gives its layout, and the checks every backend
// makes before it builds a window: everything that can be wrong with a
// layout is found before a native control exists.
#pragma once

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

// Throws LayoutError for a layout that cannot be built with `handlers`.
void CheckLayout(const FormLayout& layout, const HandlerTable& handlers);

// The handler `name` (LayoutError if missing); an empty name gives an empty
// function.
std::function<void()> LookUpHandler(const FormLayout& layout, const HandlerTable& handlers,
                                    std::string_view name);

// The controls that are tab stops, in tab order.
std::vector<const ControlSpec*> TabStops(const FormLayout& layout);

}  // namespace forms
