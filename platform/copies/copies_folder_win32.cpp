// Windows: the file is written under a temporary name created anew
// (CREATE_NEW), flushed, and moved into place with MOVEFILE_WRITE_THROUGH,
// which returns once the move is on the disk.
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "copies_folder.h"

namespace copies {

std::optional<std::filesystem::path> UserFolder() {
    PWSTR local = nullptr;
    std::optional<std::filesystem::path> folder;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local) == S_OK) {
        folder = std::filesystem::path(local) / L"Thermaport";
    }
    CoTaskMemFree(local);
    return folder;
}

bool WriteSynced(const std::filesystem::path& path, const d2xx::eeprom::Image& image) {
    const std::wstring temporary =
        path.wstring() + L".part-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool good = WriteFile(file, image.data(), static_cast<DWORD>(image.size()), &written,
                          nullptr) != FALSE &&
                written == image.size();
    good = good && FlushFileBuffers(file) != FALSE;
    good = CloseHandle(file) != FALSE && good;
    good = good && MoveFileExW(temporary.c_str(), path.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (!good) DeleteFileW(temporary.c_str());
    return good;
}

void RemoveSynced(const std::filesystem::path& path) { DeleteFileW(path.c_str()); }

}  // namespace copies
