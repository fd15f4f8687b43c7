// The main window: Look for Device and Upgrade run the workflows, About
// hands over to the About window, and a hidden page fetcher loads the
// maker's page at start-up.
#pragma once

#include <QWidget>
#include <string>

#include "FormServices.h"
#include "UserInterface.h"
#include "form_builder.h"

class QLabel;
class QPushButton;
namespace web {
class HiddenPageFetcher;
}

namespace ui {

class TForm1 : public QWidget, public workflow::UserInterface {
public:
    // Builds the window from its layout, binds the workflows to it and runs
    // FormCreate. The window stays hidden until shown.
    explicit TForm1(const FormServices& services);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    QLabel* Label1;
    QPushButton* Button1;
    QPushButton* Button2;
    web::HiddenPageFetcher* WebBrowser1;
    QPushButton* Button3;

    // What the workflows are given: the information box, Label1's caption,
    // Button1's enabled state.
    void ShowInformation(const std::string& message) override;
    void SetStatusText(const std::string& text) override;
    void SetUpgradeEnabled(bool enabled) override;

protected:
    // Closing the main window ends the program.
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    forms::HandlerTable Handlers();

    FormServices services_;
};

// The main window instance, set by start-up.
extern TForm1* Form1;

}  // namespace ui
