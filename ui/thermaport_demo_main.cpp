// The program on the simulated bus, with one controller of the old
// configuration attached: everything can be tried without hardware.
#include "Thermaport.h"
#include "controller_image.h"
#include "sim_bus.h"

int main(int argc, char** argv) {
    d2xx::sim::attach(d2xx::sim::makeControllerImage());
    return ui::RunThermaport(argc, argv);
}
