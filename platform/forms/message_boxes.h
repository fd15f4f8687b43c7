// The modal message boxes: the information box, the error box, and the
// toolkit's report of an error that escaped a window's handler. Each shows
// one OK button and returns once it is dismissed. The presenter can be
// replaced, so tests record and answer boxes without a person.
#pragma once

#include <string>

namespace forms {

enum class BoxIcon { None, Error };

struct Box {
    std::string caption;  // UTF-8, as is the text
    BoxIcon icon;
    std::string text;
    friend bool operator==(const Box&, const Box&) = default;
};

class BoxPresenter {
public:
    virtual ~BoxPresenter() = default;
    // Show `box` modally; return once it has been dismissed.
    virtual void Present(const Box& box) = 0;
};

// The toolkit's real modal message box (the backend's).
BoxPresenter& ToolkitBoxPresenter();

// Replace the presenter (not owned); null puts the toolkit's back.
void SetBoxPresenter(BoxPresenter* presenter);

// The application's title: the toolkit's default, formed from the program
// file's name (the backend's).
std::string ApplicationTitle();

// Information: caption the application title, no icon.
void ShowInformationBox(const std::string& text);
// Error: caption "Error", error icon.
void ShowErrorBox(const std::string& text);
// What to do next, after a program's own boxes: caption "What to do now",
// no icon.
inline constexpr char kGuidanceCaption[] = "What to do now";
void ShowGuidanceBox(const std::string& text);
// An error that escaped a window's handler, reported as the toolkit reports
// it: caption the application title, error icon.
void ShowToolkitErrorBox(const std::string& text);

}  // namespace forms
