// An X server of our own for tests and benchmarks: Xvfb on a free display,
// with or without a real window manager (openbox), so windows can be mapped,
// framed and measured without touching the user's desktop.
#pragma once

#include <sys/types.h>

#include <string>

namespace x11 {

struct DesktopOptions {
    int width = 1920;
    int height = 1080;
    // Run openbox and wait until it manages the screen.
    bool windowManager = false;
};

class VirtualDesktop {
public:
    // Starts Xvfb (and openbox); std::runtime_error if either does not come up.
    explicit VirtualDesktop(const DesktopOptions& options = {});
    ~VirtualDesktop();
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    // The DISPLAY value, ":N".
    const std::string& display() const { return display_; }

private:
    void Stop();

    std::string display_;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
};

// Start `argv` (argv[0] looked up in PATH) with DISPLAY set to `display` and
// its output thrown away; returns its pid, or -1 if it cannot be started.
pid_t SpawnOnDisplay(const std::string& display, const char* const* argv);

// SIGTERM, then SIGKILL if it has not ended after `graceMs`; reaps it.
void EndProcess(pid_t pid, int graceMs = 2000);

}  // namespace x11
