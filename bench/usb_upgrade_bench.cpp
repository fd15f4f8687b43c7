// What one upgrade costs on the USB: runs Look for Device and Upgrade, as
// the user would, through the real access unit, USB backend and libusb
// against an emulated FT232R, and prints the control transfers the
// chip received by kind and the CPU time spent. Then repeats the upgrade on
// a freshly plugged controller to average the CPU time, shows what Look for
// Device and Upgrade do to an upgraded controller's serial port, and last
// sets the EEPROM requests of one `thermaport-cli upgrade` beside the
// desktop program's: the same sequence, reading the chip once.
//
// usage: usb_upgrade_bench [repetitions]   (default 20)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "D2XXUnitnew.h"
#include "LookForDevice.h"
#include "UpgradeController.h"
#include "UserInterface.h"
#include "app.h"
#include "controller_image.h"
#include "umockdev_process.h"
#include "usb_testbed.h"

namespace {

using Counts = std::vector<std::pair<std::string, std::size_t>>;

class PrintingUi final : public workflow::UserInterface {
public:
    void ShowInformation(const std::string& message) override {
        if (verbose) std::printf("  box:    %s\n", message.c_str());
        last = message;
    }
    void SetStatusText(const std::string& text) override {
        if (verbose) std::printf("  status: %s\n", text.c_str());
    }
    void SetUpgradeEnabled(bool enabled) override {
        if (verbose) std::printf("  upgrade button %s\n", enabled ? "enabled" : "disabled");
    }
    bool verbose = true;
    std::string last;
};

struct CpuTimes {
    double processUser = 0;    // seconds, every thread (the emulator's included)
    double processSystem = 0;  // seconds
    double thread = 0;         // seconds, the program's own thread, user + system
    double clock = 0;          // seconds, std::clock
    double wall = 0;           // seconds
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

class CpuStopwatch {
public:
    CpuStopwatch() { sample(startProcess_, startThread_, startClock_, startWall_); }
    CpuTimes elapsed() const {
        rusage process{}, thread{};
        std::clock_t clock{};
        std::chrono::steady_clock::time_point wall;
        sample(process, thread, clock, wall);
        CpuTimes t;
        t.processUser = seconds(process.ru_utime) - seconds(startProcess_.ru_utime);
        t.processSystem = seconds(process.ru_stime) - seconds(startProcess_.ru_stime);
        t.thread = seconds(thread.ru_utime) + seconds(thread.ru_stime) -
                   seconds(startThread_.ru_utime) - seconds(startThread_.ru_stime);
        t.clock = static_cast<double>(clock - startClock_) / CLOCKS_PER_SEC;
        t.wall = std::chrono::duration<double>(wall - startWall_).count();
        return t;
    }

private:
    static void sample(rusage& process, rusage& thread, std::clock_t& clock,
                       std::chrono::steady_clock::time_point& wall) {
        getrusage(RUSAGE_SELF, &process);
        getrusage(RUSAGE_THREAD, &thread);
        clock = std::clock();
        wall = std::chrono::steady_clock::now();
    }
    rusage startProcess_{}, startThread_{};
    std::clock_t startClock_{};
    std::chrono::steady_clock::time_point startWall_;
};

// Counts of `after` less those of `before`, kind by kind.
Counts difference(const Counts& before, const Counts& after) {
    std::map<std::string, std::size_t> earlier(before.begin(), before.end());
    Counts out;
    for (const auto& [kind, n] : after) {
        const std::size_t delta = n - earlier[kind];
        if (delta > 0) out.emplace_back(kind, delta);
    }
    return out;
}

std::size_t total(const Counts& counts) {
    std::size_t sum = 0;
    for (const auto& entry : counts) sum += entry.second;
    return sum;
}

void printCounts(const char* title, const Counts& counts, std::size_t ioctls) {
    std::printf("%s: %zu control transfers, %zu usbdevfs ioctls\n", title, total(counts), ioctls);
    for (const auto& [kind, n] : counts) std::printf("  %-30s %4zu\n", kind.c_str(), n);
}

void printTimes(const char* title, const CpuTimes& t, int runs) {
    std::printf("%s (per run, %d run%s):\n", title, runs, runs == 1 ? "" : "s");
    std::printf("  CPU, process (user + system):  %8.2f ms  (%.2f + %.2f)\n",
                1e3 * (t.processUser + t.processSystem) / runs, 1e3 * t.processUser / runs,
                1e3 * t.processSystem / runs);
    std::printf("  CPU, program thread:           %8.2f ms\n", 1e3 * t.thread / runs);
    std::printf("  std::clock:                    %8.2f ms\n", 1e3 * t.clock / runs);
    std::printf("  wall time:                     %8.2f ms\n", 1e3 * t.wall / runs);
}

// What usbfs saw done to the chip's interface and serial port.
void printInterfaceRequests(const usbemu::Ft232rChip& chip) {
    std::printf(
        "  interface: %zu claims, %zu kernel driver detaches, %zu device resets; "
        "serial engine: %zu resets, %zu baud rates, latency timer now %d ms\n",
        chip.usbfsRequests("claim") + chip.usbfsRequests("disconnect and claim"),
        chip.usbfsRequests("disconnect") + chip.usbfsRequests("disconnect and claim"),
        chip.usbfsRequests("reset"), chip.requestCount("reset (0x00)"),
        chip.requestCount("baud rate (0x03)"), int{chip.serialPort().latencyTimer});
}

// Look for Device and Upgrade on a controller that is already upgraded and
// served by the kernel's serial driver: what touches its port.
int upgradedController(usbemu::UsbTestbed& bus, PrintingUi& ui) {
    auto& chip = bus.plug(d2xx::sim::makeControllerImage({.productId = 0x6001}), 1, 9);
    ui.verbose = false;
    workflow::LookForDevice();
    workflow::UpgradeController();
    D2XXUnitnew::ResetToStartUp();
    std::printf("Look for Device + Upgrade on an upgraded controller (kernel driver %s):\n",
                chip.kernelDriver().empty() ? "gone" : "still bound");
    std::printf("  %zu control transfers\n", total(chip.requestCounts()));
    printInterfaceRequests(chip);
    return ui.last == "Upgrade not needed on this controller" && !chip.kernelDriver().empty() ? 0
                                                                                              : 1;
}

std::size_t eepromRequests(const usbemu::Ft232rChip& chip) {
    return chip.requestCount("EEPROM read (0x90)") + chip.requestCount("EEPROM write (0x91)");
}

// One old controller upgraded by the desktop program's Upgrade, then another
// by `thermaport-cli upgrade`: each one's EEPROM requests and control
// transfers. Nonzero if the command line sent more EEPROM requests.
int desktopAndCommandLine(usbemu::UsbTestbed& bus, PrintingUi& ui) {
    const auto original = d2xx::sim::makeControllerImage();
    auto& byWindows = bus.plug(original, 1, 5);
    ui.verbose = false;
    workflow::LookForDevice();
    workflow::UpgradeController();
    D2XXUnitnew::ResetToStartUp();
    const bool windowsUpgraded = ui.last == "Upgraded";
    bus.unplug(byWindows);

    auto& byCommandLine = bus.plug(original, 1, 6);
    std::ostringstream out, err;
    cli::Console console{out, err};
    const int status = cli::Run({"thermaport-cli", "upgrade"}, console);
    bus.unplug(byCommandLine);

    std::printf(
        "One controller's upgrade, EEPROM requests (reads + writes) and control transfers:\n");
    std::printf("  %-32s %4zu + %zu = %4zu   %4zu transfers\n", "desktop program, Upgrade",
                byWindows.requestCount("EEPROM read (0x90)"),
                byWindows.requestCount("EEPROM write (0x91)"), eepromRequests(byWindows),
                total(byWindows.requestCounts()));
    std::printf("  %-32s %4zu + %zu = %4zu   %4zu transfers\n", "thermaport-cli upgrade",
                byCommandLine.requestCount("EEPROM read (0x90)"),
                byCommandLine.requestCount("EEPROM write (0x91)"), eepromRequests(byCommandLine),
                total(byCommandLine.requestCounts()));
    if (!windowsUpgraded || status != 0 || byCommandLine.eeprom() != byWindows.eeprom()) {
        std::printf("  an upgrade did not land: %s%s", out.str().c_str(), err.str().c_str());
        return 1;
    }
    return eepromRequests(byCommandLine) > eepromRequests(byWindows) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    usbemu::EnsureUnderPreload(argv, THERMAPORT_UMOCKDEV_PRELOAD);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    const usbemu::TmpdirSandbox sandbox;
    int result = 0;
    {
        usbemu::UsbTestbed bus;
        const auto original = d2xx::sim::makeControllerImage();
        auto& chip = bus.plug(original, 1, 4);

        PrintingUi ui;
        workflow::BindUserInterface(&ui);
        const auto printError = [](const std::string& m) {
            std::printf("  error:  %s\n", m.c_str());
        };
        D2XXUnitnew::SetErrorBox(printError);

        std::printf("One run, as the user does it:\n");
        CpuStopwatch searchWatch;
        workflow::LookForDevice();
        const CpuTimes searchTimes = searchWatch.elapsed();
        const Counts afterSearch = chip.requestCounts();
        const std::size_t ioctlsAfterSearch = bus.ioctlCount(chip);

        CpuStopwatch upgradeWatch;
        workflow::UpgradeController();
        const CpuTimes upgradeTimes = upgradeWatch.elapsed();
        const Counts afterUpgrade = chip.requestCounts();
        if (ui.last != "Upgraded") result = 1;

        std::printf("\n");
        printCounts("Look for Device", afterSearch, ioctlsAfterSearch);
        printCounts("Upgrade", difference(afterSearch, afterUpgrade),
                    bus.ioctlCount(chip) - ioctlsAfterSearch);
        std::printf("  EEPROM words written: %zu of %zu\n", chip.eepromWriteRequests(),
                    d2xx::eeprom::kWordCount);
        printInterfaceRequests(chip);
        std::printf("\n");
        printTimes("Look for Device", searchTimes, 1);
        printTimes("Upgrade", upgradeTimes, 1);

        // The same upgrade again and again on a controller plugged in afresh.
        ui.verbose = false;
        CpuTimes sum;
        for (int run = 0; run < repetitions && result == 0; ++run) {
            D2XXUnitnew::ResetToStartUp();
            D2XXUnitnew::SetErrorBox(printError);
            chip.setEeprom(original);
            bus.replug(chip);
            CpuStopwatch watch;
            workflow::LookForDevice();
            workflow::UpgradeController();
            const CpuTimes t = watch.elapsed();
            if (ui.last != "Upgraded") result = 1;
            sum.processUser += t.processUser;
            sum.processSystem += t.processSystem;
            sum.thread += t.thread;
            sum.clock += t.clock;
            sum.wall += t.wall;
        }
        std::printf("\n");
        printTimes("Look for Device + Upgrade, repeated", sum, repetitions);

        D2XXUnitnew::ResetToStartUp();
        D2XXUnitnew::SetErrorBox(printError);
        std::printf("\n");
        bus.unplug(chip);
        if (desktopAndCommandLine(bus, ui) != 0) {
            std::printf("The command line sent more EEPROM requests than the desktop program.\n");
            result = 1;
        }
        D2XXUnitnew::ResetToStartUp();
        D2XXUnitnew::SetErrorBox(printError);
        std::printf("\n");
        if (upgradedController(bus, ui) != 0) {
            std::printf("The upgraded controller lost its kernel driver or was not left alone.\n");
            result = 1;
        }
        D2XXUnitnew::ResetToStartUp();
        workflow::BindUserInterface(nullptr);
    }
    if (result != 0) std::printf("\nAn upgrade did not go as it should.\n");
    return result;
}
