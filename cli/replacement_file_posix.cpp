// POSIX: open(2) with O_CREAT | O_EXCL | O_NOFOLLOW for the temporary file,
// fsync(2), then rename(2), which replaces the destination atomically. The
// new file is made 0600 (under the umask): a dump identifies a device. A
// regular file replaced keeps its permissions, and its owner and group as
// far as the process may give them. A device or a pipe named (/dev/stdout,
// a FIFO) is written into, never replaced.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "replacement_file.h"

namespace cli {
namespace {

constexpr int kNameAttempts = 100;

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isStream(mode_t mode) {
    return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

// The regular file about to be replaced lends the new one its permissions
// and, where this process may, its owner and group; a user may give a file
// only to a group of their own, and only root to another owner.
void takeOverAttributes(int fd, const std::string& destination) {
    struct stat old {};
    if (lstat(destination.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return;
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
        [[maybe_unused]] const int groupOnly = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    fchmod(fd, old.st_mode & 0777);
}

// Once renamed, the folder's new entry is flushed to the disk as well.
void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::Discard() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = -1;
    direct_ = false;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

bool ReplacementFile::Create(const std::string& destination, std::string& why) {
    Discard();
    // The rename would refuse a folder too, but only after the chip is read.
    struct stat found {};
    if (stat(destination.c_str(), &found) == 0 && S_ISDIR(found.st_mode)) {
        why = std::strerror(EISDIR);
        return false;
    }
    if (stat(destination.c_str(), &found) == 0 && isStream(found.st_mode)) {
        const int fd = open(destination.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            why = std::strerror(errno);
            return false;
        }
        destination_ = destination;
        handle_ = fd;
        direct_ = true;
        return true;
    }
    int error = 0;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = TemporaryNameFor(destination);
        // O_EXCL: a file made now, never one already there, and never a
        // link of any kind at that name (O_NOFOLLOW says so once more).
        const int fd =
            open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            destination_ = destination;
            temporary_ = name;
            handle_ = fd;
            return true;
        }
        error = errno;
        if (error != EEXIST) break;
    }
    // A folder that is there and yet "has no such file" takes no new files
    // at all (/proc, as root): say that, not what the kernel's answer reads
    // as.
    const std::string folder = folderOf(destination);
    if (error == ENOENT && stat(folder.c_str(), &found) == 0 && S_ISDIR(found.st_mode)) {
        why = "no file can be made in " + folder;
    } else {
        why = std::strerror(error);
    }
    return false;
}

bool ReplacementFile::Commit(const void* data, std::size_t size, std::string& why) {
    const auto fail = [&](int error) {
        why = std::strerror(error);
        Discard();
        return false;
    };
    if (handle_ < 0) return fail(EBADF);
    const int fd = static_cast<int>(handle_);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return fail(errno);
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    if (direct_) {
        handle_ = -1;
        direct_ = false;
        return close(fd) == 0 || fail(errno);
    }
    takeOverAttributes(fd, destination_);
    if (fsync(fd) != 0) return fail(errno);
    handle_ = -1;
    if (close(fd) != 0) return fail(errno);
    if (rename(temporary_.c_str(), destination_.c_str()) != 0) return fail(errno);
    temporary_.clear();
    syncFolder(folderOf(destination_));
    return true;
}

}  // namespace cli
