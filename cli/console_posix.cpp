#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "console.h"

namespace cli {
namespace {

volatile sig_atomic_t interrupted = 0;

// Only sets the flag: whatever runs, a controller's EEPROM writes above
// all, goes on to its end by its own rules, the latency timer put back
// with them.
void onInterrupt(int) { interrupted = 1; }

}  // namespace

ConsoleFacts PrepareConsole() {
    ConsoleFacts facts;
    facts.outIsTerminal = isatty(STDOUT_FILENO) != 0;
    facts.errIsTerminal = isatty(STDERR_FILENO) != 0;
    const char* term = std::getenv("TERM");
    const bool dumb = term == nullptr || std::strcmp(term, "dumb") == 0;
    facts.colourAllowed = !dumb && !NoColorRequested();
    return facts;
}

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Calls under way carry on: a write in progress must end normally.
    action.sa_flags = SA_RESTART;
    // Ctrl-C; kill's and the system's request to end; a closed terminal or
    // a dropped ssh session.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    // Whoever read the output is gone (a pipe to a program that ended, as
    // one in the same terminal does at Ctrl-C): stop as for the others,
    // rather than be ended by the next line written. The writes to it then
    // fail, and the program ends with its write error (app.h).
    sigaction(SIGPIPE, &action, nullptr);
}

bool InterruptRequested() { return interrupted != 0; }

void MakeStandardOutputBinary() {}

}  // namespace cli
