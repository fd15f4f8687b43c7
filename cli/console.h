// What the program's console is: whether standard output and standard error
// are terminals, whether colour may be used, and Ctrl-C. One file per
// platform (console_posix.cpp, console_win32.cpp).
#pragma once

namespace cli {

struct ConsoleFacts {
    bool outIsTerminal = false;
    bool errIsTerminal = false;
    bool colourAllowed = false;  // a terminal that shows colour, and no NO_COLOR
};

// Looks at the console, and on Windows readies it for colour and UTF-8.
ConsoleFacts PrepareConsole();

// From now on Ctrl-C (and on POSIX SIGTERM) only sets a flag that
// InterruptRequested() reads; whatever is running goes on to its end.
void CatchInterrupts();
bool InterruptRequested();

// NO_COLOR, as no-color.org defines it: present and not empty.
bool NoColorRequested();

}  // namespace cli
