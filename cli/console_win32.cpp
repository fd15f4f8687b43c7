#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "console.h"

namespace cli {
namespace {

std::atomic<bool> interrupted{false};
UINT outputCodePageBefore = 0;

// The console's code page belongs to the console, not to this program:
// give the one found back at exit.
void restoreCodePage() {
    if (outputCodePageBefore != 0) SetConsoleOutputCP(outputCodePageBefore);
}

// Runs on a thread of its own: set the flag and tell Windows it is handled,
// so the process is not ended while a controller is being written.
BOOL WINAPI onControl(DWORD type) {
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
        interrupted = true;
        return TRUE;
    }
    return FALSE;
}

bool enableVirtualTerminal(DWORD handleId) {
    HANDLE handle = GetStdHandle(handleId);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
    return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace

ConsoleFacts PrepareConsole() {
    ConsoleFacts facts;
    facts.outIsTerminal = _isatty(_fileno(stdout)) != 0;
    facts.errIsTerminal = _isatty(_fileno(stderr)) != 0;
    // The program writes UTF-8.
    outputCodePageBefore = GetConsoleOutputCP();
    if (outputCodePageBefore != 0 && SetConsoleOutputCP(CP_UTF8)) std::atexit(restoreCodePage);
    // Colour needs a console that understands escape sequences (Windows 10
    // and later); an older one gets plain text.
    const bool vt = enableVirtualTerminal(STD_OUTPUT_HANDLE);
    enableVirtualTerminal(STD_ERROR_HANDLE);
    facts.colourAllowed = vt && !NoColorRequested();
    return facts;
}

void CatchInterrupts() { SetConsoleCtrlHandler(onControl, TRUE); }

bool InterruptRequested() { return interrupted.load(); }

}  // namespace cli
