// thermaport-cli on this platform's driver and console.
#include "console.h"

int main(int argc, char** argv) { return cli::RunOnTheConsole(argc, argv); }
