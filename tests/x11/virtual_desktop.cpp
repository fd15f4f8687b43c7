/*
 * Runs a private X server, and on request a window manager on it, as child processes and ends them
 * again. The server picks its own display number and writes it to a pipe; reading it both yields
 * the DISPLAY value and shows that the server is up. Only then is the window manager started and
 * polled over an X connection until it answers. SpawnOnDisplay uses the same spawning helper to
 * put other programs on a display.
 */
#include "virtual_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "x11_windows.h"

extern char** environ;

namespace x11 {
namespace {

using Clock = std::chrono::steady_clock;

// Xvfb writes the display number it took to this descriptor once it listens.
constexpr int kDisplayFd = 3;

std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // Dropping the old entry leaves the name in the list just once. The "=" keeps longer
        // names: replacing DISPLAY does not remove DISPLAY_X=1.
        if (std::string(*entry).starts_with(name + "=")) continue;
        env.emplace_back(*entry);
    }
    env.push_back(name + "=" + value);
    return env;
}

pid_t Spawn(const char* const* argv, const std::vector<std::string>& env, int passFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The duplicate does not inherit close-on-exec, so it stays open in the new program while the
    // pipe's original descriptors close. A negative `passFd` hands over nothing.
    if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, kDisplayFd);
    std::vector<char*> envp;
    // These pointers lead into the strings of `env`, which must stay unchanged until the spawn
    // call returns.
    for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int failed =
        posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// The display number Xvfb reports, or empty if it does not within the time.
std::string ReadDisplayNumber(int fd, std::chrono::milliseconds timeout) {
    std::string text;
    const auto deadline = Clock::now() + timeout;
    // The number may arrive in pieces, such as "9" and then "9\n", so text is gathered until the
    // newline ends it.
    while (text.find('\n') == std::string::npos) {
        // Worked out anew on each pass, so several short reads together cannot outlast the
        // timeout.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return {};
        char buffer[32];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // Zero bytes means that every write end is closed, as when the server exits before
        // reporting.
        if (got <= 0) return {};
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text.substr(0, text.find('\n'));
}

}  // namespace

pid_t SpawnOnDisplay(const std::string& display, const char* const* argv) {
    return Spawn(argv, EnvironmentWith("DISPLAY", display), -1);
}

void EndProcess(pid_t pid, int graceMs) {
    // Needed before kill: a pid of -1 would signal every process we may signal, and 0 our own
    // process group.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::milliseconds(graceMs);
    // Zero means still running. The pid once reaped, or an error such as a child already reaped
    // elsewhere, ends the loop.
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught or ignored, so this wait has no time limit; it reaps the
            // child.
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

VirtualDesktop::VirtualDesktop(const DesktopOptions& options) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of spawned programs; a stray write end there would
    // hide the server's exit from the reader.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for Xvfb");
    const std::string screen =
        std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    const std::string fd = std::to_string(kDisplayFd);
    // With -displayfd the server chooses a free display itself, and -noreset keeps it from
    // resetting when its last client disconnects.
    const char* const serverArgv[] = {"Xvfb",     "-displayfd",   fd.c_str(),  "-screen",
                                      "0",        screen.c_str(), "-nolisten", "tcp",
                                      "-noreset", nullptr};
    server_ = Spawn(serverArgv, EnvironmentWith("DISPLAY", ""), pipeFds[1]);
    // Our write end must be closed before reading. Otherwise a server that dies early would not
    // show as end of file, and the read would wait out its 20 seconds.
    close(pipeFds[1]);
    const std::string number =
        server_ > 0 ? ReadDisplayNumber(pipeFds[0], std::chrono::seconds(20)) : std::string();
    close(pipeFds[0]);
    if (number.empty()) {
        // A constructor that throws gets no destructor call, so the children must be ended here;
        // the catch block below does it for the same reason.
        Stop();
        throw std::runtime_error("Xvfb did not start (is it installed?)");
    }
    display_ = ":" + number;

    if (!options.windowManager) return;
    const char* const wmArgv[] = {"openbox", "--sm-disable", nullptr};
    windowManager_ = SpawnOnDisplay(display_, wmArgv);
    try {
        const Connection x(display_.c_str());
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        // Announced first, ready to answer requests a little later.
        while (windowManager_ > 0 &&
               !(WindowManagerRunning(x) && AnswersFrameExtentsRequest(x, 100))) {
            // A nonzero result means openbox has already exited, so the failure is reported at
            // once instead of after 20 seconds.
            if (Clock::now() > deadline || waitpid(windowManager_, nullptr, WNOHANG) != 0) {
                throw std::runtime_error("openbox did not start (is it installed?)");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (windowManager_ <= 0) throw std::runtime_error("cannot start openbox");
    } catch (...) {
        Stop();
        throw;
    }
}

VirtualDesktop::~VirtualDesktop() { Stop(); }

void VirtualDesktop::Stop() {
    // The window manager goes first, while its server still runs. Resetting each pid to -1 makes a
    // second Stop harmless.
    EndProcess(windowManager_);
    windowManager_ = -1;
    EndProcess(server_);
    server_ = -1;
}

}  // namespace x11
