#include "x11_frame_extents.h"

#include <xcb/xcb.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace forms::qt {
namespace {

// A window manager that supports the request answers within a few
// milliseconds; one that does not answer must not hold the window back.
constexpr int kAnswerTimeoutMs = 200;

template <class Reply>
std::unique_ptr<Reply, decltype(&std::free)> Own(Reply* reply) {
    return {reply, &std::free};
}

xcb_intern_atom_cookie_t AskAtom(xcb_connection_t* connection, const char* name) {
    return xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
}

xcb_atom_t Atom(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie) {
    auto reply = Own(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool Supports(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t supported,
              xcb_atom_t wanted) {
    auto reply = Own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096),
        nullptr));
    if (!reply || reply->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i) {
        if (atoms[i] == wanted) return true;
    }
    return false;
}

// _NET_FRAME_EXTENTS of `window`: left, right, top, bottom.
std::optional<QMargins> ReadExtents(xcb_connection_t* connection, xcb_window_t window,
                                    xcb_atom_t extents) {
    auto reply = Own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) {
        return std::nullopt;
    }
    const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return QMargins(static_cast<int>(value[0]), static_cast<int>(value[2]),
                    static_cast<int>(value[1]), static_cast<int>(value[3]));
}

}  // namespace

FrameExtentsRequest AskX11FrameExtents(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) return {};
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Asked together: one wait for all four answers.
    const auto geometryCookie = xcb_get_geometry(connection, id);
    const auto supportedCookie = AskAtom(connection, "_NET_SUPPORTED");
    const auto extentsCookie = AskAtom(connection, "_NET_FRAME_EXTENTS");
    const auto requestCookie = AskAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    auto geometry = Own(xcb_get_geometry_reply(connection, geometryCookie, nullptr));
    const xcb_atom_t supported = Atom(connection, supportedCookie);
    const xcb_atom_t extents = Atom(connection, extentsCookie);
    const xcb_atom_t request = Atom(connection, requestCookie);
    if (!geometry || supported == XCB_ATOM_NONE || extents == XCB_ATOM_NONE ||
        request == XCB_ATOM_NONE || !Supports(connection, geometry->root, supported, request)) {
        return {};
    }
    if (auto known = ReadExtents(connection, id, extents)) return {known, false};

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(connection, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    return {std::nullopt, true};
}

std::optional<QMargins> AwaitX11FrameExtents(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t extents = Atom(connection, AskAtom(connection, "_NET_FRAME_EXTENTS"));
    // The answer is a property on our window; Qt's own event reader sees
    // its PropertyNotify, so look at the property itself until it is there.
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    for (;;) {
        if (auto answer = ReadExtents(connection, id, extents)) return answer;
        if (deadline.hasExpired()) return std::nullopt;
        QThread::usleep(500);
    }
}

}  // namespace forms::qt
