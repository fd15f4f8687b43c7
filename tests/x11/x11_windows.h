// Looking at top-level windows from outside their program: titles, the
// window manager's frame around a client window, and where it landed.
#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>

namespace x11 {

// A connection to the X server at `display` (null: $DISPLAY).
class Connection {
public:
    explicit Connection(const char* display = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    int screenWidth() const { return width_; }
    int screenHeight() const { return height_; }
    xcb_atom_t atom(const char* name) const;

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
    int width_ = 0;
    int height_ = 0;
};

// _NET_WM_NAME (UTF-8), or WM_NAME if that is not set; empty if neither.
std::string WindowTitle(const Connection& x, xcb_window_t window);

// `window` or a descendant down to `depth` levels (a window manager's frame
// holds the client one or two levels down) whose title is `title`.
std::optional<xcb_window_t> FindTitled(const Connection& x, xcb_window_t window,
                                       const std::string& title, int depth = 3);

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The outermost window holding `client` (the root's child: the window
// manager's frame, or the client itself when nothing framed it), in root
// coordinates, its border included.
Rect OuterFrame(const Connection& x, xcb_window_t client);

// Whether `window` is viewable: mapped, and so is every window holding it.
// A window manager maps its frame once it has placed it.
bool Viewable(const Connection& x, xcb_window_t window);

// Whether a window manager has announced itself (_NET_SUPPORTING_WM_CHECK).
bool WindowManagerRunning(const Connection& x);

// Whether the window manager answers a _NET_REQUEST_FRAME_EXTENTS for a
// window of our own within `timeoutMs`. A window manager that has announced
// itself may still be starting and drop requests; this one is ready.
bool AnswersFrameExtentsRequest(const Connection& x, int timeoutMs);

}  // namespace x11
