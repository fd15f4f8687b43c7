// POSIX: O_APPEND, so that each line lands at the end even when another
// program appends to the same file, then fsync(2).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "append_file.h"

namespace cli {

AppendFile::~AppendFile() {
    if (handle_ != -1) close(static_cast<int>(handle_));
}

bool AppendFile::Open(const std::string& path, std::string& why) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    handle_ = fd;
    return true;
}

bool AppendFile::Append(const std::string& text, std::string& why) {
    const int fd = static_cast<int>(handle_);
    const char* bytes = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = write(fd, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) {
            why = std::strerror(errno);
            return false;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    // A terminal or a pipe (--log /dev/stderr) has nothing to flush to a
    // disk, and says so with EINVAL.
    if (fsync(fd) != 0 && errno != EINVAL) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace cli
