// thermaport-cli on this platform's driver and console.
#include <iostream>
#include <string>
#include <vector>

#include "app.h"
#include "console.h"

int main(int argc, char** argv) {
    const cli::ConsoleFacts facts = cli::PrepareConsole();
    cli::CatchInterrupts();
    cli::Console console{std::cout, std::cerr};
    console.colour = facts.outIsTerminal && facts.colourAllowed;
    console.progress = facts.errIsTerminal;
    console.interrupted = [] { return cli::InterruptRequested(); };
    return cli::Run(std::vector<std::string>(argv, argv + argc), console);
}
