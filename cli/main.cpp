// thermaport-cli on this platform's driver and console, keeping the copies
// of what an upgrade writes in the user's own folder while it is written.
#include "console.h"
#include "copies_folder.h"
#include "driver_core.h"

int main(int argc, char** argv) {
    copies::CopiesInFolder copies(copies::UserFolder());
    d2xx::core::setWriteCopies(&copies);
    return cli::RunOnTheConsole(argc, argv);
}
