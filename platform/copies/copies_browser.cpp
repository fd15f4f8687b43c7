#include "copies_browser.h"

#include <emscripten.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace copies {
namespace {

constexpr char kKeyPrefix[] = "thermaport-upgrade-";

// One entry's key: the prefix and the image's 128 bytes in hex, so that the
// same image is kept once. (By hand: the page carries no printf.)
constexpr char kDigits[] = "0123456789abcdef";

std::string hexOf(const d2xx::eeprom::Image& image) {
    std::string text;
    for (const std::uint8_t byte : image) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::optional<std::uint8_t> nibble(char digit) {
    for (std::uint8_t value = 0; value < 16; ++value) {
        if (kDigits[value] == digit) return value;
    }
    return std::nullopt;
}

// clang-format off
EM_JS(int, copies_set, (const char* key), {
    try {
        localStorage.setItem(UTF8ToString(key), "1");
        return 1;
    } catch (e) {
        return 0;
    }
});

EM_JS(void, copies_remove, (const char* key), {
    try {
        localStorage.removeItem(UTF8ToString(key));
    } catch (e) {
    }
});

// The keys with our prefix, one per line; the caller frees the text.
EM_JS(char*, copies_list, (const char* prefix), {
    const wanted = UTF8ToString(prefix);
    let found = "";
    try {
        for (let i = 0; i < localStorage.length; i++) {
            const key = localStorage.key(i);
            if (key !== null && key.startsWith(wanted)) found += key + "\n";
        }
    } catch (e) {
    }
    const size = lengthBytesUTF8(found) + 1;
    const text = _malloc(size);
    stringToUTF8(found, text, size);
    return text;
});
// clang-format on

}  // namespace

bool CopiesInBrowser::keep(const d2xx::eeprom::Image& target) {
    return copies_set((kKeyPrefix + hexOf(target)).c_str()) != 0;
}

std::vector<d2xx::eeprom::Image> CopiesInBrowser::kept() {
    std::vector<d2xx::eeprom::Image> images;
    char* listed = copies_list(kKeyPrefix);
    const std::string keys(listed);
    std::free(listed);
    std::size_t from = 0;
    while (from < keys.size()) {
        const std::size_t end = keys.find('\n', from);
        const std::string hex =
            keys.substr(from + sizeof kKeyPrefix - 1, end - from - (sizeof kKeyPrefix - 1));
        from = end + 1;
        d2xx::eeprom::Image image{};
        if (hex.size() != 2 * image.size()) continue;
        bool good = true;
        for (std::size_t i = 0; good && i < image.size(); ++i) {
            const auto high = nibble(hex[2 * i]);
            const auto low = nibble(hex[2 * i + 1]);
            good = high && low;
            if (good) image[i] = static_cast<std::uint8_t>(*high << 4 | *low);
        }
        if (good) images.push_back(image);
    }
    return images;
}

void CopiesInBrowser::forget(const d2xx::eeprom::Image& target) {
    copies_remove((kKeyPrefix + hexOf(target)).c_str());
}

}  // namespace copies
