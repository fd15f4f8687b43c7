// Start-up: the application object, the main window Form1, the About window
// Form2 (hidden), then the message loop until Form1 is closed.
#pragma once

#include <functional>
#include <memory>

#include "FormServices.h"

namespace ui {

class TForm1;
class TForm2;

enum class StartupStep { ApplicationCreated, Form1Created, Form2Created, MessageLoop };
using StartupObserver = std::function<void(StartupStep)>;

// The program's two windows, created in start-up order (Form1, the main
// window, then Form2 hidden), with the access unit's error box bound to the
// toolkit's. Sets Form1 and Form2; clears them again when destroyed.
class ProgramForms {
public:
    explicit ProgramForms(const FormServices& services, const StartupObserver& observe = {});
    ~ProgramForms();
    ProgramForms(const ProgramForms&) = delete;
    ProgramForms& operator=(const ProgramForms&) = delete;

private:
    static void Unbind();

    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
};

// The whole program: returns the exit code once Form1 has been closed.
// argc and argv are the toolkit's own (its platform and display options);
// the program has no options of its own.
int RunThermaport(int& argc, char** argv, const FormServices& services = {},
                  const StartupObserver& observe = {});

}  // namespace ui
