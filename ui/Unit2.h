// The About window: what the program is for, OK back to the main window,
// and a button that opens the maker's web site.
#pragma once

#include "FormServices.h"
#include "window.h"

namespace ui {

class TForm2 : public forms::Window {
public:
    // Builds the window from its layout and runs FormCreate; stays hidden.
    explicit TForm2(const FormServices& services);

    forms::Button* Button1;
    forms::Button* Button2;
    forms::Memo* Memo1;

private:
    void FormCreate();
    // The close box hands back to the main window, as OK does, so the user
    // is never left without a window.
    void FormClose();
    void Button1Click();
    void Button2Click();
    // The handler table is made before the window exists, so it takes the
    // form rather than calling on it.
    static forms::HandlerTable Handlers(TForm2* form);

    FormServices services_;
};

// The About window instance, set by start-up.
extern TForm2* Form2;

}  // namespace ui
