// Stands in for the person at the screen: records every message box in
// order and answers it at once.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "message_boxes.h"

namespace forms {
inline void PrintTo(const Box& box, std::ostream* out) {
    *out << "{caption \"" << box.caption << "\", "
         << (box.icon == BoxIcon::Error ? "error icon" : "no icon") << ", \"" << box.text << "\"}";
}
}  // namespace forms

namespace testing_support {

class RecordingBoxes final : public forms::BoxPresenter {
public:
    RecordingBoxes() { forms::SetBoxPresenter(this); }
    ~RecordingBoxes() override { forms::SetBoxPresenter(nullptr); }
    RecordingBoxes(const RecordingBoxes&) = delete;
    RecordingBoxes& operator=(const RecordingBoxes&) = delete;

    void Present(const forms::Box& box) override {
        boxes.push_back(box);
        if (whileShown) whileShown(box);
    }

    std::vector<forms::Box> boxes;
    // Runs while a box is "up", e.g. to look at the windows behind it.
    std::function<void(const forms::Box&)> whileShown;
};

inline forms::Box Information(const char* text) {
    return {forms::ApplicationTitle(), forms::BoxIcon::None, text};
}
inline forms::Box Error(const char* text) { return {"Error", forms::BoxIcon::Error, text}; }

// The box that says what to do next comes after an operation's own boxes;
// tests compare the operation's boxes whole and read the guidance apart.
inline bool IsGuidance(const forms::Box& box) {
    return box.caption == forms::kGuidanceCaption && box.icon == forms::BoxIcon::None;
}
inline std::vector<forms::Box> WithoutGuidance(const std::vector<forms::Box>& boxes) {
    std::vector<forms::Box> out;
    for (const auto& box : boxes) {
        if (!IsGuidance(box)) out.push_back(box);
    }
    return out;
}
inline std::vector<std::string> GuidanceTexts(const std::vector<forms::Box>& boxes) {
    std::vector<std::string> out;
    for (const auto& box : boxes) {
        if (IsGuidance(box)) out.push_back(box.text);
    }
    return out;
}

// Whether `texts` is one text that says each of `phrases`.
inline ::testing::AssertionResult OneSaying(const std::vector<std::string>& texts,
                                            std::initializer_list<const char*> phrases) {
    if (texts.size() != 1) {
        return ::testing::AssertionFailure() << texts.size() << " texts, not one";
    }
    for (const char* phrase : phrases) {
        if (texts[0].find(phrase) == std::string::npos) {
            return ::testing::AssertionFailure()
                   << '"' << texts[0] << "\" does not say \"" << phrase << '"';
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace testing_support
