// The frame an X11 window manager will put around a window, learnt before
// the window is first mapped, so it can be placed by its outer size.
#pragma once

#include <QMargins>
#include <optional>

class QWidget;

namespace forms::qt {

struct FrameExtentsRequest {
    // The frame's widths, when the window manager has already told them.
    std::optional<QMargins> known;
    // Asked for: AwaitX11FrameExtents gets the answer.
    bool asked = false;
};

// Ask the window manager, with _NET_REQUEST_FRAME_EXTENTS, for the frame's
// left, top, right and bottom widths around `window`'s client area, while
// the window is not mapped yet; the answer comes while the program goes on.
// Neither known nor asked when the program is not on X11 or no window
// manager supports the request.
FrameExtentsRequest AskX11FrameExtents(QWidget& window);

// The answer to AskX11FrameExtents; nothing if none comes in time.
std::optional<QMargins> AwaitX11FrameExtents(QWidget& window);

}  // namespace forms::qt
