#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "console.h"

namespace cli {
namespace {

volatile sig_atomic_t interrupted = 0;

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
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool InterruptRequested() { return interrupted != 0; }

}  // namespace cli
