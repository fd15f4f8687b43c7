// A file written whole beside the one it replaces, then renamed over it in
// one step: the named file holds its old contents or the new, never part of
// them, and a failure leaves it as it was. The temporary file is made anew
// under a name of its own, never through a link and never over a file
// already there, so nothing else of the user's is written or removed. One
// file per platform: replacement_file_posix.cpp, replacement_file_win32.cpp
// (which says what each keeps of the file replaced).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace cli {

// "image.bin.k3Xq9Z.part": beside the destination, with a part of its own
// that makes a clash with a file already there unlikely; Create() tries
// again with another when one is there all the same.
inline std::string TemporaryNameFor(const std::string& destination) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string name = destination + ".";
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    return name + ".part";
}

class ReplacementFile {
public:
    ReplacementFile() = default;
    // Not committed: the temporary file is closed and removed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Make the temporary file in `destination`'s folder. Fails, saying why,
    // when `destination` is a folder or the temporary file cannot be made.
    bool Create(const std::string& destination, std::string& why);

    // Write `size` bytes, flush them to the disk, and rename the temporary
    // file over the destination. On failure the temporary file is removed
    // and the destination is as it was.
    bool Commit(const void* data, std::size_t size, std::string& why);

private:
    void Discard();

    std::string destination_;
    std::string temporary_;
    std::intptr_t handle_ = -1;  // a descriptor on POSIX, a HANDLE on Windows; -1: none
    bool direct_ = false;        // POSIX: a device or pipe written into, not replaced
};

}  // namespace cli
