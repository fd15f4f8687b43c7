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

// From now on a request to stop only sets a flag that InterruptRequested()
// reads; whatever is running goes on to its end (a controller being written
// is finished or undone by the usual rules, its latency timer put back),
// and the command stops where it looks at the flag. The requests: Ctrl-C;
// on POSIX SIGTERM, SIGHUP and SIGPIPE as well; on Windows Ctrl-Break and
// the console being closed (see console_win32.cpp for the time Windows
// allows then).
void CatchInterrupts();
bool InterruptRequested();

// NO_COLOR, as no-color.org defines it: present and not empty.
bool NoColorRequested();

// Standard output takes bytes as they are from now on (Windows translates
// line ends in text mode; POSIX has nothing to do).
void MakeStandardOutputBinary();

// The whole program on this console: Run() with standard output and error
// whose write failures are reported. main() of each program.
int RunOnTheConsole(int argc, char** argv);

}  // namespace cli
