// thermaport-cli-demo: the command line on the simulated bus, with a bench
// of controllers attached: two old ones, an upgraded one, one whose upgrade
// was cut short and one with a corrupt EEPROM. Each run starts afresh.
#include "console.h"
#include "controller_image.h"
#include "location_id.h"
#include "sim_bus.h"

namespace {

void attachBench() {
    namespace sim = d2xx::sim;
    namespace location = d2xx::location;
    const auto old = sim::makeControllerImage();
    sim::plugInAt(sim::attach(old), location::encode({1, {2}}));
    sim::plugInAt(sim::attach(old), location::encode({1, {3, 1}}));
    sim::plugInAt(sim::attach(sim::makeControllerImage({.productId = 0x6001})),
                  location::encode({1, {3, 2}}));
    auto cut = old;
    cut[4] = 0x01;  // the new id under the old checksum
    cut[5] = 0x60;
    sim::plugInAt(sim::attach(cut), location::encode({1, {3, 3}}));
    auto corrupt = old;
    corrupt[0x20] ^= 0x08;
    sim::plugInAt(sim::attach(corrupt), location::encode({2, {1}}));
}

}  // namespace

int main(int argc, char** argv) {
    attachBench();
    return cli::RunOnTheConsole(argc, argv);
}
