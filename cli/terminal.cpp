#include "terminal.h"

namespace cli {

std::string Style::Paint(Colour colour, const std::string& text) const {
    if (!colour_) return text;
    const char* code = "";
    switch (colour) {
        case Colour::Green:
            code = "\x1b[32m";
            break;
        case Colour::Yellow:
            code = "\x1b[33m";
            break;
        case Colour::Red:
            code = "\x1b[31m";
            break;
        case Colour::Dim:
            code = "\x1b[2m";
            break;
    }
    return code + text + "\x1b[0m";
}

void ProgressBar::Show(const std::string& label, const std::string& what, std::size_t done,
                       std::size_t total) {
    if (!enabled_) return;
    constexpr std::size_t kWidth = 24;
    std::string line = label + "  " + what;
    if (total > 0) {
        const std::size_t filled = done >= total ? kWidth : done * kWidth / total;
        line += " [" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
                std::to_string(done) + "/" + std::to_string(total);
    }
    // Blanks over whatever a longer line left behind.
    const std::size_t width = line.size();
    if (width < shownWidth_) line += std::string(shownWidth_ - width, ' ');
    err_ << '\r' << line << std::flush;
    shownWidth_ = width;
}

void ProgressBar::Clear() {
    if (!enabled_ || shownWidth_ == 0) return;
    err_ << '\r' << std::string(shownWidth_, ' ') << '\r' << std::flush;
    shownWidth_ = 0;
}

}  // namespace cli
