// Start-up against the floor: starts the program and two bare Qt windows in
// turn (A B C A B C ...) and, for each run, measures from the start of the
// process to the X server mapping the window titled as the main window
// (MapNotify), the CPU the process used until then, its peak memory at that
// moment, and its memory settled a few seconds after start. Prints the
// medians and the ratios against the floors: the bare window for the first
// three, the bare window that makes one HTTPS GET for the settled memory.
//
// usage: startup_bench [--runs N] [--settle-ms MS] [--current-display] [--wm]
//                      [PROGRAM [BARE [BARE_HTTPS]]]
//   --runs N            runs of each program (default 15)
//   --settle-ms MS      when the settled memory is read (default 4000)
//   --current-display   use $DISPLAY instead of an Xvfb of our own
//   --wm                run openbox on our own Xvfb
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "virtual_desktop.h"
#include "x11_windows.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kMainWindowTitle[] = "Quorvex USB Temperature Controller Upgrade Utility";
constexpr auto kMapTimeout = std::chrono::seconds(30);

struct Run {
    double startToMapMs = 0;
    double cpuMs = 0;
    double peakAtMapMiB = 0;
    double settledMiB = 0;
};

struct Program {
    std::string label;
    std::string path;
    std::vector<Run> runs;
};

// A field of /proc/PID/status in kB, as MiB; 0 if missing.
double StatusMiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) return std::atof(line.c_str() + field.size() + 1) / 1024;
    }
    return 0;
}

// CPU time of every thread the process has run, ended ones included.
double ProcessCpuMs(pid_t pid) {
    clockid_t clock;
    timespec used{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0) return 0;
    return used.tv_sec * 1e3 + used.tv_nsec / 1e6;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Wait for the main window's MapNotify; on it, stop the process so the
// figures are those of that moment.
std::optional<Run> WaitForMap(const x11::Connection& x, pid_t pid, Clock::time_point start) {
    const auto deadline = start + kMapTimeout;
    while (Clock::now() < deadline) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(
            xcb_poll_for_event(x.get()), &std::free);
        if (!event) {
            if (xcb_connection_has_error(x.get()) != 0) return std::nullopt;
            if (waitpid(pid, nullptr, WNOHANG) != 0) return std::nullopt;  // ended early
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
        Run run;
        run.startToMapMs = MsSince(start);
        kill(pid, SIGSTOP);
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
        const bool isMain = x11::FindTitled(x, map->window, kMainWindowTitle).has_value();
        if (isMain) {
            run.cpuMs = ProcessCpuMs(pid);
            run.peakAtMapMiB = StatusMiB(pid, "VmHWM");
        }
        kill(pid, SIGCONT);
        if (isMain) return run;
    }
    return std::nullopt;
}

std::optional<Run> RunOnce(const x11::Connection& x, const std::string& display,
                           const std::string& path, std::chrono::milliseconds settle) {
    // Events left from the previous run's windows.
    while (auto* stale = xcb_poll_for_event(x.get())) std::free(stale);
    const char* const argv[] = {path.c_str(), nullptr};
    const Clock::time_point start = Clock::now();
    const pid_t pid = x11::SpawnOnDisplay(display, argv);
    if (pid <= 0) return std::nullopt;
    std::optional<Run> run = WaitForMap(x, pid, start);
    if (run) {
        std::this_thread::sleep_until(start + settle);
        run->settledMiB = StatusMiB(pid, "VmRSS");
    }
    x11::EndProcess(pid);
    return run;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <class Field>
std::vector<double> Column(const Program& program, Field field) {
    std::vector<double> values;
    for (const Run& run : program.runs) values.push_back(run.*field);
    return values;
}

// The median of the per-round ratios: runs of one round ran side by side.
template <class Field>
double MedianRatio(const Program& measured, const Program& floor, Field field) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < measured.runs.size() && i < floor.runs.size(); ++i) {
        if (floor.runs[i].*field > 0)
            ratios.push_back(measured.runs[i].*field / floor.runs[i].*field);
    }
    return Median(ratios);
}

void PrintRatio(const char* what, double ratio, const char* target) {
    std::printf("  %-34s %6.2fx   %s\n", what, ratio, target);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: startup_bench [--runs N] [--settle-ms MS] [--current-display] [--wm]\n"
                 "                     [PROGRAM [BARE [BARE_HTTPS]]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 15;
    int settleMs = 4000;
    bool currentDisplay = false;
    bool windowManager = false;
    std::vector<std::string> paths = {THERMAPORT_PROGRAM, BARE_WINDOW, BARE_HTTPS_WINDOW};
    std::size_t pathIndex = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--settle-ms" && i + 1 < argc) {
            settleMs = std::atoi(argv[++i]);
        } else if (arg == "--current-display") {
            currentDisplay = true;
        } else if (arg == "--wm") {
            windowManager = true;
        } else if (!arg.starts_with("--") && pathIndex < paths.size()) {
            paths[pathIndex++] = arg;
        } else {
            return Usage();
        }
    }
    if (runs < 1 || settleMs < 0 || (currentDisplay && windowManager)) return Usage();

    std::unique_ptr<x11::VirtualDesktop> desktop;
    std::string display;
    if (currentDisplay) {
        const char* set = std::getenv("DISPLAY");
        if (set == nullptr || *set == '\0') {
            std::fprintf(stderr, "startup_bench: --current-display but DISPLAY is not set\n");
            return 2;
        }
        display = set;
    } else {
        desktop = std::make_unique<x11::VirtualDesktop>(
            x11::DesktopOptions{.windowManager = windowManager});
        display = desktop->display();
    }
    // The programs run on the X11 platform whatever the caller's setting.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const x11::Connection x(display.c_str());
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.get(), x.root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x.get());

    std::vector<Program> programs = {{"program", paths[0], {}},
                                     {"bare window", paths[1], {}},
                                     {"bare window + one HTTPS GET", paths[2], {}}};
    std::printf("startup_bench: %d runs each, in turn, on %s (%s)\n", runs, display.c_str(),
                currentDisplay  ? "the current display"
                : windowManager ? "own Xvfb with openbox"
                                : "own Xvfb, no window manager");
    for (const Program& program : programs) {
        std::printf("  %-28s %s\n", program.label.c_str(), program.path.c_str());
    }
    for (int round = 0; round < runs; ++round) {
        for (Program& program : programs) {
            const auto run = RunOnce(x, display, program.path, std::chrono::milliseconds(settleMs));
            if (!run) {
                std::fprintf(stderr, "startup_bench: %s never mapped its main window\n",
                             program.path.c_str());
                return 1;
            }
            program.runs.push_back(*run);
        }
    }

    std::printf(
        "\nmedians                        start->map ms   CPU ms   peak at map MiB   "
        "settled MiB\n");
    for (const Program& program : programs) {
        std::printf(
            "  %-28s %13.1f %8.1f %17.1f %13.1f\n", program.label.c_str(),
            Median(Column(program, &Run::startToMapMs)), Median(Column(program, &Run::cpuMs)),
            Median(Column(program, &Run::peakAtMapMiB)), Median(Column(program, &Run::settledMiB)));
    }
    const Program& measured = programs[0];
    std::printf("\nratios (median of the per-round ratios)\n");
    PrintRatio("start->map / bare window", MedianRatio(measured, programs[1], &Run::startToMapMs),
               "target <= 1.10");
    PrintRatio("CPU to map / bare window", MedianRatio(measured, programs[1], &Run::cpuMs), "");
    PrintRatio("peak at map / bare window", MedianRatio(measured, programs[1], &Run::peakAtMapMiB),
               "target <= 1.10");
    PrintRatio("settled / bare window + HTTPS GET",
               MedianRatio(measured, programs[2], &Run::settledMiB), "target <= 1.10");
    return 0;
}
