// Entry point of the USB tests. They must never reach the machine's real
// USB bus: without umockdev's preload library libusb would enumerate, and
// the upgrade would program, whatever FTDI hardware is plugged in. So the
// program re-executes itself under the preload when started without it,
// and gives umockdev's temporary folders a sandbox it removes at exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "usb_testbed.h"

#if defined(__SANITIZE_ADDRESS__)
// Started under umockdev-wrapper, umockdev's preload library comes before
// the sanitizer runtime; the tests still run (the build's own preload list
// puts the runtime first).
extern "C" const char* __asan_default_options() { return "verify_asan_link_order=0"; }
#endif

namespace {

// umockdev's preload library, behind the sanitizer runtime in a sanitizer
// build (see CMakeLists.txt).
constexpr const char* kPreload = THERMAPORT_USB_TEST_PRELOAD;

bool listingOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--gtest_list_tests") return true;
    }
    return false;
}

[[noreturn]] void reexecUnderPreload(char** argv) {
    std::string preload = kPreload;
    if (const char* existing = std::getenv("LD_PRELOAD"); existing != nullptr && *existing) {
        preload += ":";
        preload += existing;
    }
    setenv("LD_PRELOAD", preload.c_str(), 1);
    // Guard against a loop if the preload cannot be loaded.
    setenv("THERMAPORT_USB_TEST_REEXEC", "1", 1);
    execv("/proc/self/exe", argv);
    std::perror("cannot restart under umockdev");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (!listingOnly(argc, argv) && !usbemu::UsbTestbed::inMockEnvironment()) {
        if (std::getenv("THERMAPORT_USB_TEST_REEXEC") != nullptr) {
            std::fprintf(stderr, "umockdev's preload library did not load (LD_PRELOAD=%s)\n",
                         kPreload);
            return 2;
        }
        reexecUnderPreload(argv);
    }

    // umockdev makes its testbeds under TMPDIR; keep them in a folder of
    // our own, removed whatever the tests leave behind.
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "thermaport-usb-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("cannot create the test folder");
        return 2;
    }
    const fs::path sandbox = pattern;
    setenv("TMPDIR", sandbox.c_str(), 1);

    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();

    std::error_code ignored;
    const bool leftovers = !fs::is_empty(sandbox, ignored);
    fs::remove_all(sandbox, ignored);
    if (leftovers) {
        std::fprintf(stderr, "umockdev left files behind in %s (removed)\n", sandbox.c_str());
        return result == 0 ? 1 : result;
    }
    return result;
}
