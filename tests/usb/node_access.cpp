#undef _FORTIFY_SOURCE  // our open() must not meet the fortified inline one
#include "node_access.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <map>
#include <mutex>

namespace usbemu {
namespace {

std::mutex& guard() {
    static std::mutex instance;
    return instance;
}

std::map<std::string, int>& refused() {
    static std::map<std::string, int> instance;
    return instance;
}

// The errno to refuse `path` with, or 0.
int openError(const char* path) {
    if (path == nullptr) return 0;
    std::lock_guard lock(guard());
    const auto found = refused().find(path);
    return found == refused().end() ? 0 : found->second;
}

}  // namespace

void SetNodeOpenError(const std::string& devNode, int error) {
    std::lock_guard lock(guard());
    if (error == 0) {
        refused().erase(devNode);
    } else {
        refused()[devNode] = error;
    }
}

}  // namespace usbemu

// libusb opens usbfs nodes with open() (or its fortified form); the next
// definition in line is umockdev's, which redirects into the testbed.
extern "C" int open(const char* path, int flags, ...) {
    if (const int error = usbemu::openError(path); error != 0) {
        errno = error;
        return -1;
    }
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    using Open = int (*)(const char*, int, ...);
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    return next(path, flags, mode);
}

extern "C" int __open_2(const char* path, int flags) {
    if (const int error = usbemu::openError(path); error != 0) {
        errno = error;
        return -1;
    }
    using Open2 = int (*)(const char*, int);
    static const auto next = reinterpret_cast<Open2>(dlsym(RTLD_NEXT, "__open_2"));
    return next(path, flags);
}
