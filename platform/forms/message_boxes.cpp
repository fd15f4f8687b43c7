#include "message_boxes.h"

#include <QApplication>
#include <QCoreApplication>

namespace forms {
namespace {

BoxPresenter* replacedPresenter = nullptr;

BoxPresenter& CurrentPresenter() {
    static MessageBoxPresenter messageBoxes;
    return replacedPresenter != nullptr ? *replacedPresenter : messageBoxes;
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(const Box& box, QWidget* parent) {
    const auto icon = box.icon == BoxIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon;
    auto messageBox =
        std::make_unique<QMessageBox>(icon, box.caption, box.text, QMessageBox::Ok, parent);
    // Device strings end up in these texts; never let them be read as markup.
    messageBox->setTextFormat(Qt::PlainText);
    messageBox->setWindowModality(Qt::ApplicationModal);
    messageBox->setDefaultButton(QMessageBox::Ok);
    messageBox->setEscapeButton(QMessageBox::Ok);
    return messageBox;
}

void MessageBoxPresenter::Present(const Box& box) {
    MakeMessageBox(box, QApplication::activeWindow())->exec();
}

void SetBoxPresenter(BoxPresenter* presenter) { replacedPresenter = presenter; }

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

void ShowInformationBox(const QString& text) {
    CurrentPresenter().Present({ApplicationTitle(), BoxIcon::None, text});
}

void ShowErrorBox(const QString& text) {
    CurrentPresenter().Present({QStringLiteral("Error"), BoxIcon::Error, text});
}

void ShowToolkitErrorBox(const QString& text) {
    CurrentPresenter().Present({ApplicationTitle(), BoxIcon::Error, text});
}

}  // namespace forms
