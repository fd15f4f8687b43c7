// Windows: CreateFileW with CREATE_NEW for the temporary file,
// FlushFileBuffers, then MoveFileExW with MOVEFILE_REPLACE_EXISTING, which
// replaces the destination in one step. The new file takes the permissions
// its folder gives a file made there, as any new file does; it does not
// take over those of the file it replaces.
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "replacement_file.h"
#include "windows_text.h"

namespace cli {
namespace {

constexpr int kNameAttempts = 100;

HANDLE asHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::Discard() {
    if (handle_ != -1) CloseHandle(asHandle(handle_));
    handle_ = -1;
    if (!temporary_.empty()) DeleteFileW(WidePath(temporary_).c_str());
    temporary_.clear();
}

bool ReplacementFile::Create(const std::string& destination, std::string& why) {
    Discard();
    // The move would refuse a folder too, but only after the chip is read.
    const DWORD attributes = GetFileAttributesW(WidePath(destination).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        why = std::strerror(EISDIR);
        return false;
    }
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = TemporaryNameFor(destination);
        // CREATE_NEW: a file made now, never one already there, nor a link.
        const HANDLE file = CreateFileW(WidePath(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            destination_ = destination;
            temporary_ = name;
            handle_ = reinterpret_cast<std::intptr_t>(file);
            return true;
        }
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    why = ErrorText(error);
    return false;
}

bool ReplacementFile::Commit(const void* data, std::size_t size, std::string& why) {
    const auto fail = [&](DWORD error) {
        why = ErrorText(error);
        Discard();
        return false;
    };
    if (handle_ == -1) return fail(ERROR_INVALID_HANDLE);
    const HANDLE file = asHandle(handle_);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
        if (!WriteFile(file, bytes, chunk, &written, nullptr)) return fail(GetLastError());
        bytes += written;
        size -= written;
    }
    if (!FlushFileBuffers(file)) return fail(GetLastError());
    handle_ = -1;
    if (!CloseHandle(file)) return fail(GetLastError());
    if (!MoveFileExW(WidePath(temporary_).c_str(), WidePath(destination_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail(GetLastError());
    }
    temporary_.clear();
    return true;
}

}  // namespace cli
