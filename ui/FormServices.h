// What the windows reach outside the program through: the maker's web site
// and the system browser. The program always uses the built-in values;
// tests point them at a loopback server and a recorder.
#pragma once

#include <QString>

#include "open_in_browser.h"
#include "thermaport_config.h"

namespace ui {

struct FormServices {
    // The maker's web site: the hidden page load and the web-site button.
    QString makerHost = QStringLiteral(THERMAPORT_MAKER_HOST);
    // Put in front of the page address; empty leaves it scheme-less, which
    // the page fetcher takes as https.
    QString pageScheme;
    web::UrlOpener openUrl = web::OpenInSystemBrowser;
};

// The page loaded unseen at start-up: the host followed by this path.
inline constexpr char kMakerPagePath[] = "/SW/thermaportV1.0.htm";

}  // namespace ui
