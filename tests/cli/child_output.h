// Where a child process's standard output or error goes in a test: a file
// in memory, nothing left on disk, read back once the child has ended; or
// a file opened for writing at a path (/dev/full, for a full disk). POSIX.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace clitest {

class ChildOutput {
public:
    ChildOutput() : fd_(memfd_create("thermaport-cli output", MFD_CLOEXEC)) {}
    explicit ChildOutput(const char* path) : fd_(open(path, O_WRONLY | O_CLOEXEC)) {}
    ~ChildOutput() { close(fd_); }
    ChildOutput(const ChildOutput&) = delete;
    ChildOutput& operator=(const ChildOutput&) = delete;
    int fd() const { return fd_; }
    // What the child wrote (nothing, for a path).
    std::string text() const {
        std::string text;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t n = pread(fd_, buffer, sizeof buffer, at);
            if (n <= 0) return text;
            text.append(buffer, static_cast<std::size_t>(n));
            at += n;
        }
    }

private:
    int fd_;
};

}  // namespace clitest
