#include "page_ui.h"

#include <emscripten.h>

#include <string>

#include "program_texts.h"

// clang-format off
EM_ASYNC_JS(void, thermaport_page_box, (const char* caption, const char* text, int error), {
    await Module.thermaportPage.showBox(UTF8ToString(caption), UTF8ToString(text), error !== 0);
});

EM_JS(void, thermaport_page_status, (const char* text), {
    Module.thermaportPage.setStatus(UTF8ToString(text));
});

EM_JS(void, thermaport_page_upgrade_enabled, (int enabled), {
    Module.thermaportPage.setUpgradeEnabled(enabled !== 0);
});

EM_JS(void, thermaport_page_progress, (int writing, int done, int total), {
    Module.thermaportPage.progress(writing !== 0, done, total);
});

EM_JS(void, thermaport_page_guidance, (const char* key, const char* text), {
    Module.thermaportPage.showGuidance(UTF8ToString(key), UTF8ToString(text));
});

EM_JS(void, thermaport_page_now, (const char* text), {
    Module.thermaportPage.setNow(UTF8ToString(text));
});

EM_JS(void, thermaport_page_texts, (const char* caption, const char* about, const char* maker), {
    Module.thermaportPage.setTexts(UTF8ToString(caption), UTF8ToString(about).split("\n"),
                                   UTF8ToString(maker));
});
// clang-format on

namespace page {
namespace {

// The application's title, as the desktop toolkits form it from the
// program file's name.
constexpr char kApplicationTitle[] = "Thermaport";

}  // namespace

void PageUi::BeginOperation() {
    thermaport_page_guidance("", "");
    thermaport_page_now("");
}

void PageUi::ShowInformation(const std::string& message) {
    thermaport_page_box(kApplicationTitle, message.c_str(), 0);
}

void PageUi::SetStatusText(const std::string& text) { thermaport_page_status(text.c_str()); }

void PageUi::SetUpgradeEnabled(bool enabled) { thermaport_page_upgrade_enabled(enabled ? 1 : 0); }

void PageUi::ShowGuidance(const workflow::Guidance& guidance) {
    const std::string key(SectionFor(guidance, platform_));
    thermaport_page_guidance(key.c_str(), workflow::GuidanceText(guidance).c_str());
}

void PageUi::ShowProgress(const workflow::UpgradeProgress& progress) {
    thermaport_page_progress(progress.step == workflow::UpgradeProgress::Step::Writing ? 1 : 0,
                             static_cast<int>(progress.done), static_cast<int>(progress.total));
}

void PageUi::UpgradeEnded(const workflow::UpgradeResult& result) {
    // The product id read stays as it was read; beside it, what the
    // controller holds now.
    if (result.outcome == workflow::UpgradeOutcome::Upgraded) {
        thermaport_page_now("Upgraded to 24577 (0x6001): unplug it and plug it back in");
    }
}

void ShowErrorBox(const std::string& message) { thermaport_page_box("Error", message.c_str(), 1); }

void ShowProgramTexts() {
    std::string about;
    for (std::size_t i = 0; i < ui::kAboutLines.size(); ++i) {
        if (i > 0) about += '\n';
        about += ui::kAboutLines[i];
    }
    const std::string caption(ui::kProgramCaption);
    const std::string maker(ui::kMakerName);
    thermaport_page_texts(caption.c_str(), about.c_str(), maker.c_str());
}

}  // namespace page
