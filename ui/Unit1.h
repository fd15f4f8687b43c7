// The main window: Look for Device and Upgrade run the workflows, About
// hands over to the About window, and a hidden page fetcher loads the
// maker's page at start-up.
#pragma once

#include <string>

#include "FormServices.h"
#include "UserInterface.h"
#include "window.h"

namespace ui {

class TForm1 : public forms::Window, public workflow::UserInterface {
public:
    // Builds the window from its layout, binds the workflows to it and runs
    // FormCreate. The window stays hidden until shown.
    explicit TForm1(const FormServices& services);
    ~TForm1() override;

    forms::Label* Label1;
    forms::Button* Button1;
    forms::Button* Button2;
    forms::PageFetcher* WebBrowser1;
    forms::Button* Button3;

    // What the workflows are given: the information box, Label1's caption,
    // Button1's enabled state, whether the system asked the program to end,
    // and the box that says what to do next.
    void ShowInformation(const std::string& message) override;
    void SetStatusText(const std::string& text) override;
    void SetUpgradeEnabled(bool enabled) override;
    bool EndRequested() const override;
    // What to do next: one more box, after the operation's own.
    void ShowGuidance(const workflow::Guidance& guidance) override;

private:
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    // The handler table is made before the window exists, so it takes the
    // form rather than calling on it.
    static forms::HandlerTable Handlers(TForm1* form);

    FormServices services_;
};

// The main window instance, set by start-up.
extern TForm1* Form1;

}  // namespace ui
