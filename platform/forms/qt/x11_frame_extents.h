// The frame an X11 window manager will put around a window, learnt before
// the window is first mapped, so it can be placed by its outer size.
#pragma once

#include <QMargins>
#include <optional>

class QWidget;

namespace forms::qt {

// The frame's left, top, right and bottom widths around `window`'s client
// area: asked of the window manager with _NET_REQUEST_FRAME_EXTENTS when the
// window is not mapped yet. Nothing when the program is not on X11, no
// window manager supports the request, or none answers in time.
std::optional<QMargins> X11FrameExtents(QWidget& window);

}  // namespace forms::qt
