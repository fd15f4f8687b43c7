// thermaport-cli on this platform's driver and console.
#include <iostream>
#include <string>
#include <vector>

#include "app.h"
#include "console.h"
#include "copies_folder.h"
#include "driver_core.h"

int main(int argc, char** argv) {
    copies::CopiesInFolder copies(copies::UserFolder());
    d2xx::core::setWriteCopies(&copies);
    const cli::ConsoleFacts facts = cli::PrepareConsole();
    cli::CatchInterrupts();
    cli::Console console{std::cout, std::cerr};
    console.colour = facts.outIsTerminal && facts.colourAllowed;
    console.progress = facts.errIsTerminal;
    console.interrupted = [] { return cli::InterruptRequested(); };
    return cli::Run(std::vector<std::string>(argv, argv + argc), console);
}
