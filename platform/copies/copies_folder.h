// The copies of an upgrade's image kept off the chip while it is written
// (write_copies.h), as files in a folder of the user's own: one file per
// image, 128 bytes, named by a hash of them, written in full and synced
// before the first write to the chip, removed once the chip stands on its
// own again.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "write_copies.h"

namespace copies {

// Where this user's programs keep their state: on Linux
// $XDG_STATE_HOME/thermaport (by default ~/.local/state/thermaport), on
// Windows the local application data's Thermaport folder. Nothing when
// the system names no such place.
std::optional<std::filesystem::path> UserFolder();

class CopiesInFolder final : public d2xx::eeprom::WriteCopies {
public:
    // Nothing is kept without a folder.
    explicit CopiesInFolder(std::optional<std::filesystem::path> folder)
        : folder_(std::move(folder)) {}

    bool keep(const d2xx::eeprom::Image& target) override;
    std::vector<d2xx::eeprom::Image> kept() override;
    void forget(const d2xx::eeprom::Image& target) override;

private:
    std::filesystem::path fileFor(const d2xx::eeprom::Image& image) const;

    std::optional<std::filesystem::path> folder_;
};

// What the platform file does: `image` in a new file at `path`, on the
// disk (with the folder entry) before it returns.
bool WriteSynced(const std::filesystem::path& path, const d2xx::eeprom::Image& image);
// Remove the file at `path`, the removal on the disk before it returns.
void RemoveSynced(const std::filesystem::path& path);

}  // namespace copies
