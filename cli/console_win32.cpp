#include <fcntl.h>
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
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            interrupted = true;
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The console is closing (or, for a service, the system). Windows
            // ends the process as soon as this returns, and otherwise once
            // its time is up: 5 s for a closed console (the hung-application
            // timeout), 5 s or 20 s at shutdown. So this thread is held:
            // the main thread finishes the controller in hand and returns
            // from main, which ends the process and this thread with it. A
            // clean upgrade's writes and read-back take well under a second;
            // a chip that keeps the program retrying past Windows' time is
            // cut off as by a power cut, which the write order leaves in a
            // state the next run finishes (README, "Stopping").
            interrupted = true;
            Sleep(INFINITE);
            return TRUE;
        default:
            // CTRL_LOGOFF_EVENT reaches services only, for any user's
            // logoff: not a reason to stop.
            return FALSE;
    }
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

void MakeStandardOutputBinary() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace cli
