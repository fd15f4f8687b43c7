/*
 * Asks an X server about windows through XCB, mostly by sending a request and at once waiting for
 * its reply. Connection owns the link and remembers the root window and screen size; the other
 * functions borrow it. Titles are searched down the window tree, while the outer frame is found by
 * climbing up to the root's child. Windows can vanish between two requests, which shows as a null
 * reply: the queries turn that into an empty or false result, but OuterFrame throws.
 */
#include "x11_windows.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

namespace x11 {
namespace {

// XCB allocates replies with malloc and leaves them to the caller, so they are released with free,
// not delete.
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
ReplyPtr<Reply> Own(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

std::string TextProperty(const Connection& x, xcb_window_t window, xcb_atom_t property,
                         xcb_atom_t type) {
    // The length counts 32-bit units, so 1024 reads at most 4096 bytes of a title; the rest is cut
    // off.
    auto reply = Own(xcb_get_property_reply(
        x.get(), xcb_get_property(x.get(), 0, window, property, type, 0, 1024), nullptr));
    // Text is stored in 8-bit units. A property that is not set has format 0 and gives an empty
    // string here.
    if (!reply || reply->format != 8) return {};
    // The value has no closing NUL, so its length must be passed along.
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

}  // namespace

Connection::Connection(const char* display) {
    int screenNumber = 0;
    connection_ = xcb_connect(display, &screenNumber);
    // xcb_connect does not return null on failure but an object in an error state, which must
    // still be disconnected. The destructor will not do it, as the constructor throws.
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        throw std::runtime_error(std::string("cannot connect to X display ") +
                                 (display != nullptr ? display : "$DISPLAY"));
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Moves to the screen the display name asks for: ":1.0" takes no step, ":1.1" takes one.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;
    width_ = screens.data->width_in_pixels;
    height_ = screens.data->height_in_pixels;
}

Connection::~Connection() { xcb_disconnect(connection_); }

// The 0 for only-if-exists makes the server create an unknown atom. Each call costs a round trip,
// and a failed one gives XCB_ATOM_NONE.
xcb_atom_t Connection::atom(const char* name) const {
    auto reply = Own(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)),
                        name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string WindowTitle(const Connection& x, xcb_window_t window) {
    std::string title = TextProperty(x, window, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"));
    // WM_NAME may come in more than one text encoding, so any type is accepted.
    if (title.empty()) title = TextProperty(x, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
    return title;
}

std::optional<xcb_window_t> FindTitled(const Connection& x, xcb_window_t window,
                                       const std::string& title, int depth) {
    // The window itself is tested before its children, depth first. Depth 0 tests only this
    // window, depth 1 also its direct children. An empty `title` matches a window that has none.
    if (WindowTitle(x, window) == title) return window;
    if (depth <= 0) return std::nullopt;
    auto tree = Own(xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), window), nullptr));
    // A child destroyed during the search has no tree to read, so the search goes on with its
    // siblings.
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (auto found = FindTitled(x, children[i], title, depth - 1)) return found;
    }
    return std::nullopt;
}

Rect OuterFrame(const Connection& x, xcb_window_t client) {
    xcb_window_t outer = client;
    for (;;) {
        auto tree = Own(xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), outer), nullptr));
        if (!tree) throw std::runtime_error("the window is gone");
        // For a client inside an inner window inside a frame, the climb stops at the frame, whose
        // parent is the root. Only a root window has no parent, so passing the root ends the loop
        // too.
        if (tree->parent == x.root() || tree->parent == XCB_NONE) break;
        outer = tree->parent;
    }
    auto geometry = Own(xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), outer), nullptr));
    if (!geometry) throw std::runtime_error("the window is gone");
    // A root child's x and y are the outer corner of its border.
    const int border = geometry->border_width;
    // X leaves the border out of width and height: a window 100 wide with a border of 2 covers 104
    // pixels.
    return {geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border};
}

bool Viewable(const Connection& x, xcb_window_t window) {
    auto reply = Own(xcb_get_window_attributes_reply(
        x.get(), xcb_get_window_attributes(x.get(), window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool WindowManagerRunning(const Connection& x) {
    auto reply = Own(xcb_get_property_reply(
        x.get(),
        xcb_get_property(x.get(), 0, x.root(), x.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW,
                         0, 1),
        nullptr));
    // The property holds one window id of 32 bits, so 4 bytes mean it is set; an unset one has
    // length 0. The id itself is not followed.
    return reply && xcb_get_property_value_length(reply.get()) == 4;
}

bool AnswersFrameExtentsRequest(const Connection& x, int timeoutMs) {
    // The probe is never mapped, so it does not appear on screen; it only gives the request a
    // window to name.
    const xcb_window_t probe = xcb_generate_id(x.get());
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, probe, x.root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = probe;
    request.type = x.atom("_NET_REQUEST_FRAME_EXTENTS");
    // The request goes to the root with the substructure masks, because a window manager selects
    // those events there and so receives it.
    xcb_send_event(x.get(), 0, x.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(x.get());
    const xcb_atom_t extents = x.atom("_NET_FRAME_EXTENTS");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool answered = false;
    // The answer arrives as a property on the probe: four 32-bit values, one for each side of the
    // frame, hence 16 bytes. Until it is set the length is 0.
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        auto reply = Own(xcb_get_property_reply(
            x.get(), xcb_get_property(x.get(), 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4),
            nullptr));
        answered = reply && xcb_get_property_value_length(reply.get()) == 16;
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Reached after a timeout as well, so no probe is left behind. No reply is awaited afterwards,
    // so the flush is what sends the request out.
    xcb_destroy_window(x.get(), probe);
    xcb_flush(x.get());
    return answered;
}

}  // namespace x11
