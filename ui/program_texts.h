// Texts the program shows, shared by its front ends: the windows (Unit1,
// Unit2) and the page (ui/web/).
#pragma once

#include <array>
#include <string_view>

namespace ui {

// The main window's caption.
inline constexpr std::string_view kProgramCaption =
    "Quorvex USB Temperature Controller Upgrade Utility";

// The About text, line by line.
inline constexpr std::array<std::string_view, 9> kAboutLines = {
    "Thermaport",
    "This program updates the USB settings for Quorvex USB ",
    "Temperature controllers for use with Window 10. This",
    "program is used on an older system that has USB drivers",
    "installed and communicates with the controller. Once this",
    "program is run, the controller can be used on old and new",
    "computers.",
    "",
    "Version 1.0  Copyright (c) 2026 Quorvex",
};

// The maker's name, the caption of the button that opens its web site.
inline constexpr std::string_view kMakerName = "Quorvex";

}  // namespace ui
