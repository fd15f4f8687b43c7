#include "Thermaport.h"

#include <QApplication>
#include <exception>
#include <iostream>

#include "D2XXUnitnew.h"
#include "Unit1.h"
#include "Unit2.h"
#include "message_boxes.h"
#include "thermaport_config.h"

namespace ui {

ProgramForms::ProgramForms(const FormServices& services, const StartupObserver& observe) {
    D2XXUnitnew::SetErrorBox(
        [](const std::string& message) { forms::ShowErrorBox(QString::fromStdString(message)); });
    try {
        form1_ = std::make_unique<TForm1>(services);
        Form1 = form1_.get();
        if (observe) observe(StartupStep::Form1Created);
        form2_ = std::make_unique<TForm2>(services);
        Form2 = form2_.get();
        if (observe) observe(StartupStep::Form2Created);
    } catch (...) {
        // No window may be left reachable that is about to be destroyed.
        Unbind();
        throw;
    }
}

void ProgramForms::Unbind() {
    D2XXUnitnew::SetErrorBox(nullptr);
    Form2 = nullptr;
    Form1 = nullptr;
}

ProgramForms::~ProgramForms() { Unbind(); }

int RunThermaport(int& argc, char** argv, const FormServices& services,
                  const StartupObserver& observe) {
    QApplication application(argc, argv);
    // The version record; the title stays the toolkit's default, the
    // program file's name.
    QApplication::setApplicationVersion(QStringLiteral(THERMAPORT_VERSION));
    // The program ends when the main window is closed (TForm1::closeEvent),
    // not when the last visible window goes: the windows hand over to each
    // other.
    QApplication::setQuitOnLastWindowClosed(false);
    if (observe) observe(StartupStep::ApplicationCreated);
    try {
        ProgramForms forms(services, observe);
        Form1->show();
        if (observe) observe(StartupStep::MessageLoop);
        return QApplication::exec();
    } catch (const std::exception& error) {
        // A window whose layout cannot be built: a fault of the program.
        std::cerr << "thermaport: " << error.what() << '\n';
        return 1;
    }
}

}  // namespace ui
