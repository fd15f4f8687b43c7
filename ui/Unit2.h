// The About window: what the program is for, OK back to the main window,
// and a button that opens the maker's web site.
#pragma once

#include <QWidget>

#include "FormServices.h"
#include "form_builder.h"

class QPlainTextEdit;
class QPushButton;

namespace ui {

class TForm2 : public QWidget {
public:
    // Builds the window from its layout and runs FormCreate; stays hidden.
    explicit TForm2(const FormServices& services);
    TForm2(const TForm2&) = delete;
    TForm2& operator=(const TForm2&) = delete;

    QPushButton* Button1;
    QPushButton* Button2;
    QPlainTextEdit* Memo1;

protected:
    // The close box hands back to the main window, as OK does, so the user
    // is never left without a window.
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void Button1Click();
    void Button2Click();
    forms::HandlerTable Handlers();

    FormServices services_;
};

// The About window instance, set by start-up.
extern TForm2* Form2;

}  // namespace ui
