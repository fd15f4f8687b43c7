// POSIX: the file is written under a temporary name created exclusively
// (never through a link), synced, renamed into place, and the folder
// synced, so a copy is either whole on the disk or not there.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "copies_folder.h"

namespace copies {
namespace {

void syncFolder(const std::filesystem::path& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

std::optional<std::filesystem::path> UserFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::filesystem::path(state) / "thermaport";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".local" / "state" / "thermaport";
    }
    return std::nullopt;
}

bool WriteSynced(const std::filesystem::path& path, const d2xx::eeprom::Image& image) {
    const std::filesystem::path temporary = path.string() + ".part-" + std::to_string(getpid());
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool good = true;
    while (good && done < image.size()) {
        const ssize_t written = write(fd, image.data() + done, image.size() - done);
        if (written < 0 && errno == EINTR) continue;
        good = written > 0;
        if (good) done += static_cast<std::size_t>(written);
    }
    good = good && fsync(fd) == 0;
    good = close(fd) == 0 && good;
    good = good && rename(temporary.c_str(), path.c_str()) == 0;
    if (!good) {
        unlink(temporary.c_str());
        return false;
    }
    syncFolder(path.parent_path());
    return true;
}

void RemoveSynced(const std::filesystem::path& path) {
    if (unlink(path.c_str()) == 0) syncFolder(path.parent_path());
}

}  // namespace copies
