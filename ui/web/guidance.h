// Which of the page's guidance sections (index.html) shows what to do now:
// the workflow's guidance (Guidance.h), told the way the browser on this
// system needs it. A key with no section of its own is shown as the
// guidance's text.
#pragma once

#include <string_view>

#include "Guidance.h"

namespace page {

// The system the browser runs on, as far as the page can tell.
enum class Platform { Other, Linux, Windows, Mac, ChromeOs, Android };

std::string_view SectionFor(const workflow::Guidance& guidance, Platform platform);

}  // namespace page
