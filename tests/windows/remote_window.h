// Driving a program's windows from another process with window messages, as
// the user would with the mouse: find its windows, press its buttons, read
// and dismiss its message boxes.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace remote {

// A program started for a test; ended when destroyed if it still runs.
class Program {
public:
    // Starts `commandLine` with the test's own environment, or with
    // `environment` (NAME=value strings) instead; throws std::runtime_error
    // if it cannot be started.
    explicit Program(std::wstring commandLine,
                     const std::optional<std::vector<std::wstring>>& environment = std::nullopt);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    DWORD Id() const { return process_.dwProcessId; }
    // Its exit code, or nothing if it still runs after `timeoutMs`.
    std::optional<DWORD> WaitForExit(DWORD timeoutMs);

private:
    PROCESS_INFORMATION process_{};
};

// The process's visible top-level window with this caption.
HWND WaitForWindow(DWORD processId, const std::wstring& caption, DWORD timeoutMs);

// The first child of `parent` of this window class ("Button", "Static") whose
// text is `text`; with no text given, the first of the class.
HWND FindChild(HWND parent, const std::wstring& windowClass,
               const std::optional<std::wstring>& text = std::nullopt);

// The child of `parent` of this window class whose top-left corner lies at
// `place` in the parent's client coordinates.
HWND ChildAt(HWND parent, const std::wstring& windowClass, POINT place);

std::wstring Text(HWND window);

// Press a button as a mouse click would: a disabled button ignores it.
void Click(HWND button);

struct Box {
    std::wstring caption;
    std::wstring text;
    bool icon = false;  // any icon shown next to the text
};

// Wait for a message box of the process, read it, press its OK button and
// wait until it has gone. Nothing if none comes within `timeoutMs`.
std::optional<Box> DismissBox(DWORD processId, DWORD timeoutMs);

// Client size of a window.
SIZE ClientSize(HWND window);

}  // namespace remote
