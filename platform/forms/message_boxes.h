// The modal message boxes: the information box, the error box, and the
// toolkit's report of an error that escaped a window's handler. Each shows
// one OK button and returns once it is dismissed. The presenter can be
// replaced, so tests record and answer boxes without a person.
#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>

namespace forms {

enum class BoxIcon { None, Error };

struct Box {
    QString caption;
    BoxIcon icon;
    QString text;
    friend bool operator==(const Box&, const Box&) = default;
};

class BoxPresenter {
public:
    virtual ~BoxPresenter() = default;
    // Show `box` modally; return once it has been dismissed.
    virtual void Present(const Box& box) = 0;
};

// The real thing: a modal QMessageBox.
class MessageBoxPresenter final : public BoxPresenter {
public:
    void Present(const Box& box) override;
};

// The QMessageBox for `box`: its caption, icon and plain text, one OK button,
// application modal. Split out so its settings can be checked.
std::unique_ptr<QMessageBox> MakeMessageBox(const Box& box, QWidget* parent = nullptr);

// Replace the presenter (not owned); null puts the QMessageBox one back.
void SetBoxPresenter(BoxPresenter* presenter);

// The application's title: the toolkit's default, formed from the program
// file's name.
QString ApplicationTitle();

// Information: caption the application title, no icon.
void ShowInformationBox(const QString& text);
// Error: caption "Error", error icon.
void ShowErrorBox(const QString& text);
// An error that escaped a window's handler, reported as the toolkit reports
// it: caption the application title, error icon.
void ShowToolkitErrorBox(const QString& text);

}  // namespace forms
