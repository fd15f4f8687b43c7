// The bare window: the floor for time and memory up to the first frame.
#include <QApplication>

#include "startup_bare_form.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    BuildBareForm(window);
    window.show();
    return QApplication::exec();
}
