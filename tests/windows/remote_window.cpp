/*
 * Starts a program as a child process and works its windows through Win32 enumeration and window
 * messages. A process id links the two halves: windows are looked up by the process that owns
 * them, and the handles found go to the functions that read text, search for controls or post
 * clicks. Waiting for a window, for a message box or for its disappearance is done by polling with
 * a fresh look each time. No window handle is kept between calls, so a caller's handle is good
 * only while that window exists.
 */
#include "remote_window.h"

#include <stdexcept>
#include <vector>

namespace remote {

namespace {

constexpr DWORD kPollMs = 20;

// Ask `done` until it says yes or the time is up; its last answer.
template <typename Done>
bool PollUntil(Done done, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (done()) return true;
        // The clock is read after asking, so a timeout of 0 still asks once. With 50 ms and no
        // delays, `done` is asked at about 0, 20, 40 and 60 ms before giving up.
        if (GetTickCount64() >= end) return false;
        Sleep(kPollMs);
    }
}

// The zeroed buffer makes a failed query come out as an empty name; names over 63 characters are
// cut.
std::wstring ClassName(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

struct WindowSearch {
    DWORD processId;
    std::vector<HWND> found;
};

// Enumeration callbacks are stdcall, which no lambda can be on 32-bit.
BOOL CALLBACK CollectProcessWindow(HWND window, LPARAM context) {
    // The context is the address of a local in TopLevelWindows, valid because EnumWindows makes
    // all its callbacks before it returns.
    auto& search = *reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.processId && IsWindowVisible(window)) search.found.push_back(window);
    // TRUE keeps the enumeration going; FALSE would end it at this window.
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM context) {
    reinterpret_cast<std::vector<HWND>*>(context)->push_back(child);
    return TRUE;
}

std::vector<HWND> TopLevelWindows(DWORD processId) {
    WindowSearch search{processId, {}};
    EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// EnumChildWindows also visits children of children, so FindChild and ChildAt can return a nested
// control.
std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

}  // namespace

Program::Program(std::wstring commandLine,
                 const std::optional<std::vector<std::wstring>>& environment) {
    // An environment block: each NAME=value ends with a NUL, the block with one more.
    std::wstring block;
    // No list passes a null block and the child inherits ours; a given list replaces it whole,
    // with nothing merged in.
    if (environment) {
        for (const std::wstring& variable : *environment) block += variable + L'\0';
        block += L'\0';
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // CreateProcessW may write into the command line, so it gets the constructor's own copy. The
    // Unicode flag is needed because the block holds wide characters.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, environment ? block.data() : nullptr, nullptr,
                        &startup, &process_)) {
        throw std::runtime_error("cannot start the program (error " +
                                 std::to_string(GetLastError()) + ")");
    }
}

Program::~Program() {
    // A wait of 0 only asks whether the process still runs. Termination is asynchronous, hence the
    // second, bounded wait before the handles are closed.
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

std::optional<DWORD> Program::WaitForExit(DWORD timeoutMs) {
    // The code is read only after the process has ended, since a running one would report
    // STILL_ACTIVE (259) as if it were a result.
    if (WaitForSingleObject(process_.hProcess, timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

HWND WaitForWindow(DWORD processId, const std::wstring& caption, DWORD timeoutMs) {
    HWND found = nullptr;
    PollUntil(
        [&] {
            for (const HWND window : TopLevelWindows(processId)) {
                // The caption must match exactly, case included. If several windows match, the
                // last one enumerated wins.
                if (Text(window) == caption) found = window;
            }
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

HWND FindChild(HWND parent, const std::wstring& windowClass,
               const std::optional<std::wstring>& text) {
    for (const HWND child : Children(parent)) {
        // Window class names ignore case, so "button" finds a "Button".
        if (lstrcmpiW(ClassName(child).c_str(), windowClass.c_str()) != 0) continue;
        if (!text || Text(child) == *text) return child;
    }
    return nullptr;
}

HWND ChildAt(HWND parent, const std::wstring& windowClass, POINT place) {
    for (const HWND child : Children(parent)) {
        if (lstrcmpiW(ClassName(child).c_str(), windowClass.c_str()) != 0) continue;
        RECT r{};
        GetWindowRect(child, &r);
        // Window rectangles are in screen coordinates. A child at (110, 230) in a parent whose
        // client area starts at (100, 200) lies at (10, 30).
        POINT corner{r.left, r.top};
        ScreenToClient(parent, &corner);
        if (corner.x == place.x && corner.y == place.y) return child;
    }
    return nullptr;
}

std::wstring Text(HWND window) {
    // WM_GETTEXT reaches controls of other processes too.
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    // WM_GETTEXT counts the closing NUL in the buffer size: a text of 5 characters needs 6, and
    // the resize below drops the NUL again.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Posted, not sent: a click that opens a modal box would hold a sent message until the box closed,
// and the caller could never get to DismissBox.
void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

std::optional<Box> DismissBox(DWORD processId, DWORD timeoutMs) {
    HWND box = nullptr;
    PollUntil(
        [&] {
            for (const HWND window : TopLevelWindows(processId)) {
                // This is the class of standard dialogs in general, so a visible dialog that is no
                // message box matches too.
                if (ClassName(window) == L"#32770") box = window;
            }
            return box != nullptr;
        },
        timeoutMs);
    if (box == nullptr) return std::nullopt;

    Box seen;
    // The box is read completely before OK is pressed, because its controls are destroyed with it.
    seen.caption = Text(box);
    for (const HWND child : Children(box)) {
        if (lstrcmpiW(ClassName(child).c_str(), L"Static") != 0 || !IsWindowVisible(child))
            continue;
        // Icon and message are both Static controls; only the type bits of the style tell them
        // apart. An icon control counts only if it holds an icon.
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            seen.icon = seen.icon || SendMessageW(child, STM_GETICON, 0, 0) != 0;
        } else if (const std::wstring text = Text(child); !text.empty()) {
            seen.text = text;
        }
    }
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // `timeoutMs` covers only the box's arrival. This wait has its own limit of 5 seconds, and
    // what was read is returned either way.
    PollUntil([&] { return !IsWindow(box); }, 5000);
    return seen;
}

SIZE ClientSize(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return {r.right - r.left, r.bottom - r.top};
}

}  // namespace remote
