// The program for real hardware.
#include "Thermaport.h"

int main(int argc, char** argv) { return ui::RunThermaport(argc, argv); }
