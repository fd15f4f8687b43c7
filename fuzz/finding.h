// A broken invariant: say which and abort, so that libFuzzer keeps the
// input. The text goes through the sanitizer's report channel, which
// survives -close_fd_mask=2 (the USB backend's own messages on standard
// error are muted that way).
#pragma once

#include <sanitizer/common_interface_defs.h>

#include <cstdlib>
#include <string>

[[noreturn]] inline void finding(const char* target, const char* what) {
    __sanitizer_report_error_summary((std::string(target) + ": " + what).c_str());
    std::abort();
}
