#include "copies_folder.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace copies {
namespace {

constexpr char kPrefix[] = "upgrade-";
constexpr char kSuffix[] = ".bin";

// FNV-1a over the 128 bytes: a name per image, the same for the same bytes.
std::uint64_t hashOf(const d2xx::eeprom::Image& image) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint8_t byte : image) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

std::filesystem::path CopiesInFolder::fileFor(const d2xx::eeprom::Image& image) const {
    char name[sizeof kPrefix + 16 + sizeof kSuffix];
    std::snprintf(name, sizeof name, "%s%016llx%s", kPrefix,
                  static_cast<unsigned long long>(hashOf(image)), kSuffix);
    return *folder_ / name;
}

bool CopiesInFolder::keep(const d2xx::eeprom::Image& target) {
    if (!folder_) return false;
    std::error_code error;
    std::filesystem::create_directories(*folder_, error);
    if (error) return false;
    return WriteSynced(fileFor(target), target);
}

std::vector<d2xx::eeprom::Image> CopiesInFolder::kept() {
    std::vector<d2xx::eeprom::Image> images;
    if (!folder_) return images;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(*folder_, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kPrefix, 0) != 0 || entry.path().extension() != kSuffix) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        d2xx::eeprom::Image image{};
        if (bytes.size() != image.size()) continue;  // not one of ours, or cut short
        for (std::size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<std::uint8_t>(bytes[i]);
        }
        // A file whose name does not fit its bytes was damaged: no copy.
        if (fileFor(image).filename() == entry.path().filename()) images.push_back(image);
    }
    return images;
}

void CopiesInFolder::forget(const d2xx::eeprom::Image& target) {
    if (folder_) RemoveSynced(fileFor(target));
}

}  // namespace copies
