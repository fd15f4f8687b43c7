// Entry point of the USB tests. They must never reach the machine's real
// USB bus: without umockdev's preload library libusb would enumerate, and
// the upgrade would program, whatever FTDI hardware is plugged in.
#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

#include "umockdev_process.h"

#if defined(__SANITIZE_ADDRESS__)
// Started under umockdev-wrapper, umockdev's preload library comes before
// the sanitizer runtime; the tests still run (the build's own preload list
// puts the runtime first).
extern "C" const char* __asan_default_options() { return "verify_asan_link_order=0"; }
#endif

namespace {

bool listingOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--gtest_list_tests") return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (!listingOnly(argc, argv)) usbemu::EnsureUnderPreload(argv, THERMAPORT_UMOCKDEV_PRELOAD);

    const usbemu::TmpdirSandbox sandbox;
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Each testbed removes its own folder; anything left is a leak.
    if (sandbox.hasLeftovers()) {
        std::fprintf(stderr, "umockdev left files behind in %s\n", sandbox.path().c_str());
        return result == 0 ? 1 : result;
    }
    return result;
}
