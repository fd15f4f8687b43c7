#include "umockdev_process.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "usb_testbed.h"

namespace usbemu {

void EnsureUnderPreload(char** argv, const char* preload) {
    if (UsbTestbed::inMockEnvironment()) return;
    // Guard against a loop if the library cannot be loaded.
    if (std::getenv("THERMAPORT_UMOCKDEV_RESTARTED") != nullptr) {
        std::fprintf(stderr, "umockdev's preload library did not load (LD_PRELOAD=%s)\n", preload);
        std::exit(2);
    }
    std::string libraries = preload;
    if (const char* existing = std::getenv("LD_PRELOAD"); existing != nullptr && *existing) {
        libraries += ":";
        libraries += existing;
    }
    setenv("LD_PRELOAD", libraries.c_str(), 1);
    setenv("THERMAPORT_UMOCKDEV_RESTARTED", "1", 1);
    execv("/proc/self/exe", argv);
    std::perror("cannot restart under umockdev");
    std::exit(2);
}

TmpdirSandbox::TmpdirSandbox() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "thermaport-usb-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
    setenv("TMPDIR", path_.c_str(), 1);
}

TmpdirSandbox::~TmpdirSandbox() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool TmpdirSandbox::hasLeftovers() const {
    std::error_code ignored;
    return !std::filesystem::is_empty(path_, ignored);
}

}  // namespace usbemu
