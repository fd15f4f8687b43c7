// Work that is not needed for a window's first frame waits until that
// frame has been drawn, so it never holds the window back.
#pragma once

#include <functional>

class QWidget;

namespace forms::qt {

// Run `work` once, from the event loop, after `window` has next been
// painted. Nothing runs if the window goes first.
void AfterFirstFrame(QWidget& window, std::function<void()> work);

}  // namespace forms::qt
