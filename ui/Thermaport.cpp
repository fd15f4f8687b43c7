#include "Thermaport.h"

#include <exception>
#include <iostream>

#include "D2XXUnitnew.h"
#include "Unit1.h"
#include "Unit2.h"
#include "message_boxes.h"
#include "window.h"

namespace ui {

ProgramForms::ProgramForms(const FormServices& services, const StartupObserver& observe) {
    D2XXUnitnew::SetErrorBox([](const std::string& message) { forms::ShowErrorBox(message); });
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
    forms::Application Application(argc, argv);
    if (observe) observe(StartupStep::ApplicationCreated);
    try {
        ProgramForms forms(services, observe);
        Form1->Show();
        if (observe) observe(StartupStep::MessageLoop);
        // Closing Form1, the main window, ends the program.
        return Application.Run(*Form1);
    } catch (const std::exception& error) {
        // A window whose layout cannot be built: a fault of the program.
        std::cerr << "thermaport: " << error.what() << '\n';
        return 1;
    }
}

}  // namespace ui
