// Reading back what Windows was given: a control's class, text, style,
// place and font, the focus after a key, and running the program's own
// message loop for a while.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "win32_native.h"

namespace win32_probe {

inline std::string Text(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
    return forms::win32::Utf8(text);
}

inline std::string ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return forms::win32::Utf8(name);
}

inline LONG Style(HWND hwnd) { return GetWindowLongW(hwnd, GWL_STYLE); }
inline LONG ExStyle(HWND hwnd) { return GetWindowLongW(hwnd, GWL_EXSTYLE); }

// left, top, width, height in the parent's client coordinates.
struct Place {
    int left, top, width, height;
    friend bool operator==(const Place&, const Place&) = default;
    friend void PrintTo(const Place& p, std::ostream* out) {
        *out << p.left << ',' << p.top << ' ' << p.width << 'x' << p.height;
    }
};
inline Place PlaceOf(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}
inline Place ClientOf(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}
inline Place OuterOf(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

struct Font {
    std::string family;
    LONG height;
    BYTE charSet;
    friend bool operator==(const Font&, const Font&) = default;
    friend void PrintTo(const Font& f, std::ostream* out) {
        *out << '"' << f.family << "\" " << f.height << " charset " << int(f.charSet);
    }
};
inline Font FontOf(HWND control) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    LOGFONTW logical{};
    if (font == nullptr || GetObjectW(font, sizeof(logical), &logical) == 0) return {"", 0, 0};
    return {forms::win32::Utf8(logical.lfFaceName), logical.lfHeight, logical.lfCharSet};
}

// The face and character height the font sent to `control` really has on
// this system: a missing family shows here as its stand-in.
inline Font RealisedFontOf(HWND control) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    HDC dc = GetDC(control);
    const HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return {forms::win32::Utf8(face), -(metrics.tmHeight - metrics.tmInternalLeading),
            metrics.tmCharSet};
}

// Run the program's message loop (dialog keys included) until `done` or
// the time is up; whether `done` came true.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (forms::win32::PreTranslate(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}
inline void Pump(int ms) {
    (void)PumpUntil([] { return false; }, ms);
}

// A key pressed on the focused control, as the message loop gets it.
inline void PressKey(WPARAM key) {
    MSG down{GetFocus(), WM_KEYDOWN, key, 1, static_cast<DWORD>(GetMessageTime()), {}};
    if (!forms::win32::PreTranslate(down)) {
        TranslateMessage(&down);
        DispatchMessageW(&down);
    }
    MSG up{GetFocus(),
           WM_KEYUP,
           key,
           static_cast<LPARAM>(0xC0000001u),
           static_cast<DWORD>(GetMessageTime()),
           {}};
    if (!forms::win32::PreTranslate(up)) DispatchMessageW(&up);
    Pump(0);
}

// Give `start` the focus, press Tab `presses` times; the texts (or class
// names, for controls without text) of the controls that had the focus.
inline std::vector<std::string> TabVisits(HWND start, int presses,
                                          const std::function<std::string(HWND)>& name) {
    SetForegroundWindow(GetAncestor(start, GA_ROOT));
    SetFocus(start);
    Pump(0);
    std::vector<std::string> visited;
    for (int i = 0; i <= presses; ++i) {
        visited.push_back(GetFocus() != nullptr ? name(GetFocus()) : "<none>");
        if (i < presses) PressKey(VK_TAB);
    }
    return visited;
}

}  // namespace win32_probe
