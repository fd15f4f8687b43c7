// The real thermaport-cli, a process of its own on the emulated bus, sent
// SIGTERM, SIGHUP or SIGINT as its first EEPROM write reaches the chip: it
// finishes or undoes the pair in flight by the usual rules, puts the
// latency timer back, and stops with the usual exit status and message,
// leaving the chip as read, exactly upgraded or recognisably cut short.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "child_output.h"
#include "chip_images.h"
#include "controller_image.h"
#include "ee_image.h"
#include "usb_testbed.h"

extern char** environ;

namespace {

using d2xx::eeprom::Image;
using usbemu::Ft232rChip;
using usbemu::RequestFault;
using usbemu::SerialPortState;
namespace eeprom = d2xx::eeprom;

constexpr std::uint8_t kWriteLatency = 0x77;

Image oldController() { return d2xx::sim::makeControllerImage(); }

// The serial side as a program on the port left it: nothing the writes
// need, and a latency timer of its own.
constexpr SerialPortState kPortInUse{
    .dtr = true, .rts = true, .flowControl = 0x0100, .latencyTimer = 5, .purges = 0};

// How a run of the program ended.
struct Ended {
    bool exited = false;  // returned from main, not ended by a signal
    int status = -1;      // the exit status, or the signal that ended it
    std::string out;
    std::string err;
};

void PrintTo(const Ended& ended, std::ostream* os) {
    *os << (ended.exited ? "exit status " : "ended by signal ") << ended.status << "\n--- out\n"
        << ended.out << "--- err\n"
        << ended.err;
}

// thermaport-cli with `args`, started as a process of its own. It inherits
// umockdev's preload library and testbed, so it reaches this process's
// emulated chips as a program reaches real ones.
class Program {
public:
    explicit Program(const std::vector<std::string>& args) {
        std::vector<std::string> argv{THERMAPORT_CLI_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (auto& arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, out_.fd(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&files, err_.fd(), STDERR_FILENO);
        // It starts as from a shell: no signal blocked or ignored.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        const int error =
            posix_spawn(&pid, pointers[0], &files, &attributes, pointers.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
        if (error != 0) {
            ADD_FAILURE() << "cannot start " << pointers[0] << ": " << std::strerror(error);
            return;
        }
        pid_ = pid;
    }

    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }

    // Its end; a program still running after 30 s fails the test and is
    // killed.
    Ended Wait() {
        Ended ended;
        if (pid_ <= 0) return ended;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "thermaport-cli still running after 30 s";
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = 0;
        ended.exited = WIFEXITED(status);
        ended.status = ended.exited ? WEXITSTATUS(status) : WTERMSIG(status);
        ended.out = out_.text();
        ended.err = err_.text();
        return ended;
    }

private:
    clitest::ChildOutput out_;
    clitest::ChildOutput err_;
    pid_t pid_ = 0;
};

Ended RunToEnd(const std::vector<std::string>& args) { return Program(args).Wait(); }

// Sends `signal` to the program as `chip` receives its first EEPROM write
// request, before the chip serves it.
class SignalAtFirstWrite {
public:
    SignalAtFirstWrite(Ft232rChip& chip, int signal) : chip_(chip) {
        chip.onEepromWrite([this, signal](std::size_t before) {
            if (before != 0) return;
            // The request may come before the parent has stored the pid.
            for (int i = 0; i < 5000 && target_.load() == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (const pid_t target = target_.load(); target > 0 && kill(target, signal) == 0) {
                sent_ = true;
            }
        });
    }
    ~SignalAtFirstWrite() { chip_.onEepromWrite(nullptr); }
    SignalAtFirstWrite(const SignalAtFirstWrite&) = delete;
    SignalAtFirstWrite& operator=(const SignalAtFirstWrite&) = delete;

    void Aim(pid_t target) { target_ = target; }
    bool Sent() const { return sent_; }

private:
    Ft232rChip& chip_;
    std::atomic<pid_t> target_{0};
    std::atomic<bool> sent_{false};
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// How the controller being written ends, by the usual rules: each of the
// three states the write order allows.
struct Ending {
    const char* name;
    // Faults armed on the chip before the run.
    void (*arm)(Ft232rChip& chip);
    const char* result;  // the word on its line
    Image (*chipAfter)(const Image& old);
};

void PrintTo(const Ending& ending, std::ostream* os) { *os << ending.name; }

const Ending kEndings[] = {
    {"Upgraded", [](Ft232rChip&) {}, "upgraded", testsupport::UpgradedImage},
    // Every write refused: nothing lands, and the undo has nothing to put
    // back.
    {"LeftAsRead",
     [](Ft232rChip& chip) {
         chip.failRequests("EEPROM write (0x91)", 0, RequestFault::Stall, true);
     },
     "failed", [](const Image& old) { return old; }},
    // The id pair lands, then every write is refused: the checksum pair
    // cannot be written, nor the id pair put back. The new id under the old
    // checksum is the state a read recognises as cut short.
    {"CutShort",
     [](Ft232rChip& chip) {
         chip.failRequests("EEPROM write (0x91)", 3, RequestFault::Stall, true);
     },
     "failed", testsupport::InterruptedImage},
};

struct Stop {
    const char* name;
    int signal;
};

void PrintTo(const Stop& stop, std::ostream* os) { *os << stop.name; }

const Stop kStops[] = {{"Sigterm", SIGTERM}, {"Sighup", SIGHUP}, {"Sigint", SIGINT}};

class OnEmulatedBus : public ::testing::Test {
protected:
    void SetUp() override { bus = std::make_unique<usbemu::UsbTestbed>(); }
    void TearDown() override { bus.reset(); }

    std::unique_ptr<usbemu::UsbTestbed> bus;
};

class StopSignals : public OnEmulatedBus,
                    public ::testing::WithParamInterface<std::tuple<Stop, Ending>> {};

TEST_P(StopSignals, UpgradeAllFinishesTheControllerInHandPutsTheTimerBackAndStops) {
    const auto& [stop, ending] = GetParam();
    const Image old = oldController();
    Ft232rChip& first = bus->plug(old, 1, 2);
    Ft232rChip& second = bus->plug(old, 1, 3);
    first.setSerialPort(kPortInUse);
    ending.arm(first);

    SignalAtFirstWrite signal(first, stop.signal);
    Program program({"upgrade", "--all"});
    signal.Aim(program.pid());
    const Ended ended = program.Wait();

    ASSERT_TRUE(signal.Sent()) << "no EEPROM write reached the chip";
    EXPECT_EQ(first.eeprom(), ending.chipAfter(old));
    EXPECT_EQ(first.serialPort(), kPortInUse) << "the latency timer put back, nothing else touched";
    EXPECT_EQ(first.requestCount("set latency (0x09)"), 2u) << "0x77 for the writes, then back";
    for (const auto latency : first.latencyAtEepromWrites()) EXPECT_EQ(latency, kWriteLatency);
    EXPECT_EQ(second.eeprom(), old);
    EXPECT_EQ(second.eepromWriteRequests(), 0u);

    ASSERT_TRUE(ended.exited) << ::testing::PrintToString(ended);
    EXPECT_EQ(ended.status, 1) << "a controller not touched";
    const auto lines = Lines(ended.out);
    ASSERT_EQ(lines.size(), 2u) << ended.out;
    EXPECT_EQ(lines[0].rfind("1-2 ", 0), 0u) << lines[0];
    EXPECT_TRUE(Contains(lines[0], std::string("  ") + ending.result + ": ")) << lines[0];
    EXPECT_TRUE(Contains(lines[1], ", 1 not touched")) << lines[1];
    EXPECT_TRUE(Contains(ended.err, "Interrupted: stopped before the controllers not touched."))
        << ended.err;
}

std::string CaseName(const ::testing::TestParamInfo<StopSignals::ParamType>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EachSignalAndEnding, StopSignals,
                         ::testing::Combine(::testing::ValuesIn(kStops),
                                            ::testing::ValuesIn(kEndings)),
                         CaseName);

class NextRun : public OnEmulatedBus {};

// What the README promises of a stop that leaves a controller cut short:
// plugged in again, the next upgrade finishes it.
TEST_F(NextRun, FinishesAControllerAStopLeftCutShort) {
    const Image old = oldController();
    Ft232rChip& chip = bus->plug(old, 1, 2);
    chip.failRequests("EEPROM write (0x91)", 3, RequestFault::Stall, true);
    {
        SignalAtFirstWrite signal(chip, SIGHUP);
        Program program({"upgrade"});
        signal.Aim(program.pid());
        const Ended ended = program.Wait();
        ASSERT_TRUE(signal.Sent());
        ASSERT_TRUE(ended.exited) << ::testing::PrintToString(ended);
        EXPECT_EQ(ended.status, 1);
        ASSERT_EQ(chip.eeprom(), testsupport::InterruptedImage(old));
    }
    chip.clearFaults();
    bus->replug(chip);
    const Ended next = RunToEnd({"upgrade", "--location", "1-2"});
    EXPECT_TRUE(next.exited && next.status == 0) << ::testing::PrintToString(next);
    EXPECT_EQ(chip.eeprom(), testsupport::UpgradedImage(old));
}

class WatchStop : public OnEmulatedBus, public ::testing::WithParamInterface<Stop> {};

// A production line: the terminal closes, or the line is shut down, while
// a controller is being written.
TEST_P(WatchStop, WatchFinishesTheControllerInHandThenStops) {
    const Image old = oldController();
    Ft232rChip& chip = bus->plug(old, 1, 2);
    chip.setSerialPort(kPortInUse);
    SignalAtFirstWrite signal(chip, GetParam().signal);
    Program program({"upgrade", "--watch"});
    signal.Aim(program.pid());
    const Ended ended = program.Wait();

    ASSERT_TRUE(signal.Sent());
    EXPECT_EQ(chip.eeprom(), testsupport::UpgradedImage(old));
    EXPECT_EQ(chip.serialPort(), kPortInUse);

    ASSERT_TRUE(ended.exited) << ::testing::PrintToString(ended);
    EXPECT_EQ(ended.status, 0);
    const auto lines = Lines(ended.out);
    ASSERT_EQ(lines.size(), 2u) << ended.out;
    EXPECT_TRUE(Contains(lines[0], "  upgraded: ")) << lines[0];
    EXPECT_EQ(lines[1].rfind("summary: 1 upgraded,", 0), 0u) << lines[1];
    EXPECT_TRUE(Contains(ended.err, "Stopped.")) << ended.err;
}

INSTANTIATE_TEST_SUITE_P(TerminalClosedOrShutDown, WatchStop,
                         ::testing::Values(kStops[0], kStops[1]),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
