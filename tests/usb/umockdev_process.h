// Running a program against the emulated bus: under umockdev's preload
// library, with umockdev's temporary folders in a sandbox of our own.
#pragma once

#include <filesystem>

namespace usbemu {

// Restart the program under the preload library (LD_PRELOAD `preload`)
// unless it is already loaded. Without it libusb would reach the
// machine's real USB bus. Exits with status 2 if the restart fails.
void EnsureUnderPreload(char** argv, const char* preload);

// A fresh folder that TMPDIR points at while it lives (umockdev makes its
// testbeds there), removed with whatever is left in it.
class TmpdirSandbox {
public:
    TmpdirSandbox();
    ~TmpdirSandbox();
    TmpdirSandbox(const TmpdirSandbox&) = delete;
    TmpdirSandbox& operator=(const TmpdirSandbox&) = delete;

    // Whether anything is left in the folder now.
    bool hasLeftovers() const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace usbemu
