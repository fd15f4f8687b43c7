// Each program's main(): the console looked at, requests to stop caught,
// and Run() given standard output and error that report their write
// failures.
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "app.h"
#include "console.h"
#include "stdio_output.h"

namespace cli {

int RunOnTheConsole(int argc, char** argv) {
    const ConsoleFacts facts = PrepareConsole();
    CatchInterrupts();
    StdioOutput outBuffer(stdout);
    StdioOutput errBuffer(stderr);
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    Console console{out, err};
    console.colour = facts.outIsTerminal && facts.colourAllowed;
    console.progress = facts.errIsTerminal;
    console.interrupted = [] { return InterruptRequested(); };
    console.writeFailure = [&] {
        const std::string failure = outBuffer.Failure();
        return failure.empty() ? errBuffer.Failure() : failure;
    };
    console.binaryOutput = [&] {
        out.flush();
        MakeStandardOutputBinary();
    };
    return Run(std::vector<std::string>(argv, argv + argc), console);
}

}  // namespace cli
