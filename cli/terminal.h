// Colour on standard output and a progress bar on standard error, each only
// where a person reads a terminal.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace cli {

enum class Colour { Green, Yellow, Red, Dim };

class Style {
public:
    explicit Style(bool colour) : colour_(colour) {}
    std::string Paint(Colour colour, const std::string& text) const;

private:
    bool colour_;
};

// One line on standard error, redrawn in place; cleared before anything else
// is written. Does nothing when not enabled.
class ProgressBar {
public:
    ProgressBar(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
    ~ProgressBar() { Clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // "<label> <what> [#####.....] done/total"; total 0 for no bar.
    void Show(const std::string& label, const std::string& what, std::size_t done,
              std::size_t total);
    void Clear();

private:
    std::ostream& err_;
    bool enabled_;
    std::size_t shownWidth_ = 0;
};

}  // namespace cli
