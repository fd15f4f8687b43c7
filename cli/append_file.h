// A file that lines are added to at its end, each flushed to the disk
// before Append() returns, so that what was appended survives a crash or a
// power cut. A new file is made readable by its owner only (0600 under the
// umask on POSIX). One file per platform: append_file_posix.cpp,
// append_file_win32.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Open `path` for appending, making it when it is not there.
    bool Open(const std::string& path, std::string& why);
    bool IsOpen() const { return handle_ != -1; }
    // Write `text` whole at the end of the file, and flush it to the disk.
    bool Append(const std::string& text, std::string& why);

private:
    std::intptr_t handle_ = -1;  // a descriptor on POSIX, a HANDLE on Windows; -1: none
};

}  // namespace cli
