// What `thermaport-cli upgrade --all` costs per controller as the bench
// grows: 1, 4 and 16 old controllers on the emulated USB bus (real libusb,
// the USB backend and emulated FT232R chips), each run upgrading them all.
// Prints the median wall time of a run, the cost per controller, and how
// that cost at 4 and 16 compares with 1. The cost per controller should
// stay flat (within 1.2x): every controller is read, checked and written
// once, and finding it again by its location must not grow with the bench.
//
// usage: cli_upgrade_bench [runs]   (default 5 per size)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app.h"
#include "controller_image.h"
#include "umockdev_process.h"
#include "usb_testbed.h"

namespace {

// One run: a fresh bus with `controllers` old controllers, then
// `upgrade --all`; the seconds the command took, or a negative number if it
// did not upgrade them all.
double oneRun(int controllers) {
    usbemu::UsbTestbed bus;
    std::vector<usbemu::Ft232rChip*> chips;
    for (int i = 0; i < controllers; ++i) {
        // Ports 1 to 8 of buses 1, 2, ...: places a real bench has.
        chips.push_back(&bus.plug(d2xx::sim::makeControllerImage(), 1 + i / 8, 2 + i % 8));
    }
    std::ostringstream out, err;
    cli::Console console{out, err};
    const auto start = std::chrono::steady_clock::now();
    const int status = cli::Run({"thermaport-cli", "upgrade", "--all"}, console);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != cli::kExitOk) {
        std::fprintf(stderr, "upgrade --all of %d exited %d:\n%s%s", controllers, status,
                     out.str().c_str(), err.str().c_str());
        return -1;
    }
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    usbemu::EnsureUnderPreload(argv, THERMAPORT_UMOCKDEV_PRELOAD);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const usbemu::TmpdirSandbox sandbox;

    std::printf("thermaport-cli upgrade --all on the emulated USB bus, median of %d runs\n\n",
                runs);
    std::printf("%12s %12s %16s %10s\n", "controllers", "run (ms)", "per controller", "vs 1");
    double perOne = 0;
    bool flat = true;
    std::vector<double> runsMs;
    for (const int controllers : {1, 4, 16}) {
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
            const double seconds = oneRun(controllers);
            if (seconds < 0) return 1;
            times.push_back(seconds);
        }
        const double run = median(times) * 1000;
        runsMs.push_back(run);
        const double per = run / controllers;
        if (controllers == 1) perOne = per;
        const double ratio = per / perOne;
        flat = flat && ratio <= 1.2;
        std::printf("%12d %12.1f %13.1f ms %9.2fx\n", controllers, run, per, ratio);
    }
    // What one more controller adds, without the run's fixed part. It grows
    // a little with the bench: the driver looks at the whole bus to find
    // each controller by its location.
    std::printf("\neach added controller: %.1f ms from 1 to 4, %.1f ms from 4 to 16\n",
                (runsMs[1] - runsMs[0]) / 3, (runsMs[2] - runsMs[1]) / 12);
    std::printf("cost per controller %s within 1.2x from 1 to 16\n",
                flat ? "stays" : "does NOT stay");
    return 0;
}
