// Copies of the image an upgrade is writing, kept off the chip while its
// writes are in flight. The chip itself vouches for every state a write
// cut short can leave, but one: with its checksum word torn, nothing on
// the chip does. A copy kept before the first write, synced to storage,
// does (imageBeforeCopiedUpgrade), and is forgotten once the read-back
// matches it, so a copy exists only while a write is in flight or after
// one failed. Each program keeps them where it may keep its own files (the
// user's state folder, local application data, the page's origin storage:
// platform/copies/); a copy holds the 128 bytes of the image and nothing
// else.
#pragma once

#include <algorithm>
#include <vector>

#include "ee_bytes.h"

namespace d2xx::eeprom {

class WriteCopies {
public:
    virtual ~WriteCopies() = default;
    // Keep a copy of `target`, on storage before this returns; false when
    // it could not be kept.
    virtual bool keep(const Image& target) = 0;
    // Every copy kept, read from storage.
    virtual std::vector<Image> kept() = 0;
    // Forget the copy of `target`, if there is one.
    virtual void forget(const Image& target) = 0;
};

// Copies kept in memory: for tests and the programs that run on the
// simulated bus.
class WriteCopiesInMemory final : public WriteCopies {
public:
    bool keep(const Image& target) override {
        if (std::find(copies_.begin(), copies_.end(), target) == copies_.end()) {
            copies_.push_back(target);
        }
        return true;
    }
    std::vector<Image> kept() override { return copies_; }
    void forget(const Image& target) override {
        copies_.erase(std::remove(copies_.begin(), copies_.end(), target), copies_.end());
    }
    void clear() { copies_.clear(); }

private:
    std::vector<Image> copies_;
};

}  // namespace d2xx::eeprom
