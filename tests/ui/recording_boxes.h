// Stands in for the person at the screen: records every message box in
// order and answers it at once.
#pragma once

#include <functional>
#include <ostream>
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

}  // namespace testing_support
