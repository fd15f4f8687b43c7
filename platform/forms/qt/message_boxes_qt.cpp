#include <QApplication>
#include <QCoreApplication>

#include "message_boxes.h"
#include "qt_native.h"

namespace forms {
namespace {

class MessageBoxPresenter final : public BoxPresenter {
public:
    void Present(const Box& box) override {
        qt::MakeMessageBox(box, QApplication::activeWindow())->exec();
    }
};

}  // namespace

std::unique_ptr<QMessageBox> qt::MakeMessageBox(const Box& box, QWidget* parent) {
    const auto icon = box.icon == BoxIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon;
    auto messageBox = std::make_unique<QMessageBox>(icon, ToQString(box.caption),
                                                    ToQString(box.text), QMessageBox::Ok, parent);
    // Device strings end up in these texts; never let them be read as markup.
    messageBox->setTextFormat(Qt::PlainText);
    messageBox->setWindowModality(Qt::ApplicationModal);
    messageBox->setDefaultButton(QMessageBox::Ok);
    messageBox->setEscapeButton(QMessageBox::Ok);
    return messageBox;
}

BoxPresenter& ToolkitBoxPresenter() {
    static MessageBoxPresenter messageBoxes;
    return messageBoxes;
}

std::string ApplicationTitle() { return QCoreApplication::applicationName().toStdString(); }

}  // namespace forms
