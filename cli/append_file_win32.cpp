// Windows: FILE_APPEND_DATA, so that each line lands at the end, then
// FlushFileBuffers.
#include "append_file.h"
#include "windows_text.h"

namespace cli {

AppendFile::~AppendFile() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool AppendFile::Open(const std::string& path, std::string& why) {
    const HANDLE file = CreateFileW(WidePath(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = ErrorText(GetLastError());
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

bool AppendFile::Append(const std::string& text, std::string& why) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    const char* bytes = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = left > 0x10000000u ? 0x10000000u : static_cast<DWORD>(left);
        if (!WriteFile(file, bytes, chunk, &written, nullptr)) {
            why = ErrorText(GetLastError());
            return false;
        }
        bytes += written;
        left -= written;
    }
    // A console or a pipe has no buffers to flush to a disk.
    if (!FlushFileBuffers(file) && GetFileType(file) == FILE_TYPE_DISK) {
        why = ErrorText(GetLastError());
        return false;
    }
    return true;
}

}  // namespace cli
