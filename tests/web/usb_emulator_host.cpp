// The emulated USB bus as a process of its own, for the page's end-to-end
// tests and benchmark: it plugs emulated FT232R chips (tests/usb) into a
// umockdev testbed, then starts the given command under umockdev's preload
// library and the usbfs shim, so that the command and the Chromium it
// launches see the chips as USB devices. The command steers the chips
// through a Unix socket, one line per command, one line per answer:
//
//   plug <image>            pull every chip plugged in so far, plug a fresh one:
//                           old, old-second (an old controller with another
//                           product name, to tell two apart), upgraded,
//                           interrupted, other (another maker's FT232R),
//                           bad-checksum (enumerated as a controller, then its
//                           EEPROM checksum went bad), other-chip (an FT232BM
//                           with the controllers' ids and serial number)
//   add <image>             plug a fresh one beside those plugged in; the
//                           commands below act on it from then on
//   pull-others             pull every chip but the last one plugged in
//   unplug | replug         pull the chip out; plug it back in as it now is
//   refuse-open 0|1         the system refuses (or allows) opening its node
//   fail <read|write|any> <pass> <fault> [lasting]
//                           let <pass> requests of the kind through, then
//                           fail the next (or, lasting, every later one):
//                           stall, stall-after-done, short, lost, unplug,
//                           unplug-after-done, garbled, or silent (never
//                           answered, not served) and silent-after-done
//                           (served, never answered): the browser's
//                           transfer stays pending until it is cancelled
//   vanish-after-writes <n> clear-faults
//   eeprom [<n>]            "ok <hex>": the chip's 128 bytes now; with <n>, the
//                           n-th chip plugged since the last plug (from 0)
//   image <name>            "ok <hex>": an image as plugged, for comparing
//   count <read|write|transfers|claims|resets|discards|held> [<n>]
//                           held: transfers never answered and not yet
//                           cancelled, nor dropped with their device's file
//   native                  "ok <microseconds> <seen|seen|...>": Look for Device
//                           and Upgrade by the native program's workflow on
//                           the USB backend, against the same chip
//
// usage: web_usb_emulator <socket> -- <command> [args...]
// Exits with the command's exit status.
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "D2XXUnitnew.h"
#include "LookForDevice.h"
#include "UpgradeController.h"
#include "chip_images.h"
#include "recording_ui.h"
#include "umockdev_process.h"
#include "usb_testbed.h"

extern char** environ;

namespace {

using d2xx::eeprom::Image;

std::string hex(const Image& image) {
    std::string out;
    char pair[3];
    for (const auto byte : image) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        out += pair;
    }
    return out;
}

std::optional<Image> namedImage(const std::string& name) {
    if (name == "old" || name == "other-chip") return testsupport::ControllerImage();
    if (name == "old-second") {
        return d2xx::sim::makeControllerImage({.description = "USB Temperature Controller B"});
    }
    if (name == "upgraded") return testsupport::ControllerImage(0x6001);
    if (name == "other") return testsupport::UnrelatedCableImage();
    if (name == "interrupted") {
        return testsupport::InterruptedImage(testsupport::ControllerImage());
    }
    if (name == "bad-checksum") {
        Image image = testsupport::ControllerImage();
        image[127] ^= 0x01;
        return image;
    }
    return std::nullopt;
}

std::optional<usbemu::RequestFault> faultNamed(const std::string& name) {
    using usbemu::RequestFault;
    static const std::pair<const char*, RequestFault> kFaults[] = {
        {"stall", RequestFault::Stall},
        {"stall-after-done", RequestFault::StallAfterDone},
        {"short", RequestFault::Short},
        {"lost", RequestFault::Lost},
        {"unplug", RequestFault::Unplug},
        {"unplug-after-done", RequestFault::UnplugAfterDone},
        {"garbled", RequestFault::Garbled},
        {"silent", RequestFault::Silent},
        {"silent-after-done", RequestFault::SilentAfterDone},
    };
    for (const auto& [faultName, fault] : kFaults) {
        if (name == faultName) return fault;
    }
    return std::nullopt;
}

std::string requestKind(const std::string& alias) {
    if (alias == "read") return "EEPROM read (0x90)";
    if (alias == "write") return "EEPROM write (0x91)";
    return "";
}

class Emulator {
public:
    explicit Emulator(std::filesystem::path refusedNodes) : refusedNodes_(std::move(refusedNodes)) {
        std::ofstream(refusedNodes_).flush();
    }

    std::string handle(const std::string& line) {
        std::lock_guard lock(mutex_);
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "plug" || command == "add") {
            std::string name;
            in >> name;
            const auto image = namedImage(name);
            if (!image) return "error unknown image";
            if (command == "plug") {
                pull();
                pullOthers();
                all_.clear();
            } else if (chip_ != nullptr && plugged_) {
                others_.push_back(chip_);
            }
            // A fresh address each time: the browser sees a new device.
            const bool badChecksum = name == "bad-checksum";
            if (name == "other-chip") {
                usbemu::Identity ft232bm;
                ft232bm.productId = 0xD4C0;
                ft232bm.bcdDevice = 0x0400;
                ft232bm.manufacturer = u"Quorvex";
                ft232bm.product = u"USB Temperature Controller";
                ft232bm.serialNumber = u"Q1000001";
                chip_ = &bus_.plug(*image, 1, ++address_, ft232bm);
            } else {
                chip_ = &bus_.plug(badChecksum ? testsupport::ControllerImage() : *image, 1,
                                   ++address_);
            }
            if (badChecksum) chip_->setEeprom(*image);
            all_.push_back(chip_);
            plugged_ = true;
            refuse(false);
            return "ok";
        }
        if (command == "image") {
            std::string name;
            in >> name;
            const auto image = namedImage(name);
            return image ? "ok " + hex(*image) : "error unknown image";
        }
        if (command == "pull-others") {
            pullOthers();
            return "ok";
        }
        if (command == "unplug" && chip_ == nullptr) return "ok";
        if (chip_ == nullptr) return "error no chip plugged in";
        if (command == "unplug") {
            pull();
            return "ok";
        }
        if (command == "replug") {
            if (plugged_) bus_.unplug(*chip_);
            chip_->powerUp();
            chip_->clearFaults();
            bus_.replug(*chip_);
            plugged_ = true;
            return "ok";
        }
        if (command == "refuse-open") {
            int on = 0;
            in >> on;
            refuse(on != 0);
            return "ok";
        }
        if (command == "fail") {
            std::string kind, fault, lasting;
            std::size_t pass = 0;
            in >> kind >> pass >> fault >> lasting;
            const auto mode = faultNamed(fault);
            if (!mode) return "error unknown fault";
            chip_->failRequests(requestKind(kind), pass, *mode, lasting == "lasting");
            return "ok";
        }
        if (command == "vanish-after-writes") {
            std::size_t writes = 0;
            in >> writes;
            chip_->vanishAfterWrites(writes);
            return "ok";
        }
        if (command == "clear-faults") {
            chip_->clearFaults();
            return "ok";
        }
        if (command == "eeprom") {
            const usbemu::Ft232rChip* chip = nth(in);
            return chip ? "ok " + hex(chip->eeprom()) : "error no such chip";
        }
        if (command == "count") {
            std::string what;
            in >> what;
            usbemu::Ft232rChip* chip = nth(in);
            if (chip == nullptr) return "error no such chip";
            std::size_t n = 0;
            if (what == "transfers") {
                for (const auto& [kind, count] : chip->requestCounts()) n += count;
            } else if (what == "claims") {
                n = chip->usbfsRequests("claim") + chip->usbfsRequests("disconnect and claim");
            } else if (what == "resets") {
                n = chip->usbfsRequests("reset");
            } else if (what == "discards") {
                n = chip->usbfsRequests("discard");
            } else if (what == "held") {
                n = bus_.heldUrbs(*chip);
            } else {
                n = chip->requestCount(requestKind(what));
            }
            return "ok " + std::to_string(n);
        }
        if (command == "native") return native();
        return "error unknown command";
    }

    // A chip that went away in the middle of a request (a fault armed to
    // unplug it) leaves the bus, as a real one does: the browser is told.
    void pullWhenGone() {
        std::lock_guard lock(mutex_);
        if (chip_ != nullptr && plugged_ && chip_->gone()) pull();
    }

private:
    // The chip the rest of the line numbers among those plugged since the
    // last plug, or the last one plugged when it numbers none.
    usbemu::Ft232rChip* nth(std::istringstream& in) {
        std::size_t n = 0;
        if (!(in >> n)) return chip_;
        return n < all_.size() ? all_[n] : nullptr;
    }

    void pull() {
        if (chip_ != nullptr && plugged_) bus_.unplug(*chip_);
        plugged_ = false;
    }

    void pullOthers() {
        for (usbemu::Ft232rChip* chip : others_) bus_.unplug(*chip);
        others_.clear();
    }

    void refuse(bool on) {
        if (chip_ != nullptr) bus_.refuseOpen(*chip_, on ? EACCES : 0);
        char node[32];
        std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", address_);
        std::ofstream(refusedNodes_, std::ios::trunc) << (on ? std::string(node) + "\n" : "");
    }

    // The native program's two presses, timed, with what it showed.
    std::string native() {
        D2XXUnitnew::ResetToStartUp();
        std::vector<std::string> seen;
        std::chrono::nanoseconds spent{};
        {
            testsupport::RecordingUi ui;
            const auto start = std::chrono::steady_clock::now();
            workflow::LookForDevice();
            workflow::UpgradeController();
            spent = std::chrono::steady_clock::now() - start;
            seen = ui.seen;
        }
        D2XXUnitnew::ResetToStartUp();
        std::string out =
            "ok " +
            std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(spent).count());
        for (std::size_t i = 0; i < seen.size(); ++i) out += (i == 0 ? " " : "|") + seen[i];
        return out;
    }

    std::mutex mutex_;
    usbemu::UsbTestbed bus_;
    usbemu::Ft232rChip* chip_ = nullptr;
    bool plugged_ = false;
    std::vector<usbemu::Ft232rChip*> others_;  // plugged in beside chip_
    std::vector<usbemu::Ft232rChip*> all_;     // every chip since the last plug, in order
    int address_ = 1;
    std::filesystem::path refusedNodes_;
};

void serve(int listener, Emulator& emulator) {
    for (;;) {
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0) continue;
        std::string pending;
        char buffer[512];
        for (;;) {
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            for (auto end = pending.find('\n'); end != std::string::npos;
                 end = pending.find('\n')) {
                const std::string answer = emulator.handle(pending.substr(0, end)) + "\n";
                pending.erase(0, end + 1);
                if (write(client, answer.data(), answer.size()) < 0) break;
            }
        }
        close(client);
    }
}

}  // namespace

int main(int argc, char** argv) {
    usbemu::EnsureUnderPreload(argv, THERMAPORT_UMOCKDEV_PRELOAD);
    if (argc < 4 || std::string(argv[2]) != "--") {
        std::fprintf(stderr, "usage: %s <socket> -- <command> [args...]\n", argv[0]);
        return 2;
    }
    const std::string socketPath = argv[1];

    const usbemu::TmpdirSandbox sandbox;
    auto emulator = std::make_unique<Emulator>(sandbox.path() / "refused-nodes");

    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) return 2;
    socketPath.copy(address.sun_path, socketPath.size());
    unlink(socketPath.c_str());
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0) {
        std::perror("web_usb_emulator: socket");
        return 2;
    }
    std::thread(serve, listener, std::ref(*emulator)).detach();
    std::thread([&emulator] {
        for (;;) {
            emulator->pullWhenGone();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }).detach();

    // The command inherits umockdev's environment, with the shim in front.
    std::string preload = THERMAPORT_USBFS_SHIM;
    if (const char* existing = std::getenv("LD_PRELOAD"); existing != nullptr && *existing) {
        preload += std::string(":") + existing;
    }
    setenv("LD_PRELOAD", preload.c_str(), 1);
    setenv("THERMAPORT_REFUSED_NODES", (sandbox.path() / "refused-nodes").c_str(), 1);
    setenv("THERMAPORT_EMULATOR_SOCKET", socketPath.c_str(), 1);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[3], nullptr, nullptr, argv + 3, environ) != 0) {
        std::perror("web_usb_emulator: cannot start the command");
        return 2;
    }
    int status = 0;
    waitpid(child, &status, 0);
    unlink(socketPath.c_str());
    // Leave at once: the serving thread may be waiting in accept().
    std::fflush(nullptr);
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}
