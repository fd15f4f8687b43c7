// What the windows reach outside the program through: the maker's web site
// and the system browser. The program always uses the built-in values;
// tests point them at a loopback server and a recorder.
#pragma once

#include <functional>
#include <string>

#include "thermaport_config.h"
#include "window.h"

namespace ui {

// Asks the system to open `url` in its browser on behalf of `owner`;
// returns whether it accepted.
using UrlOpener = std::function<bool(const forms::Window& owner, const std::string& url)>;

struct FormServices {
    // The maker's web site: the hidden page load and the web-site button.
    std::string makerHost = THERMAPORT_MAKER_HOST;
    // Put in front of the page address; empty leaves it scheme-less, which
    // the page fetcher takes as https.
    std::string pageScheme;
    UrlOpener openUrl = forms::OpenInSystemBrowser;
};

// The page loaded unseen at start-up: the host followed by this path.
inline constexpr char kMakerPagePath[] = "/SW/thermaportV1.0.htm";

}  // namespace ui
