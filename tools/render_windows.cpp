// Renders both windows, as they are right after start-up, to PNG files:
//   render_windows MAIN.png ABOUT.png
// Runs on Qt's offscreen platform unless another is asked for; pictures show
// the client area (the offscreen platform draws no frame).
#include <QApplication>
#include <QPixmap>
#include <QStringList>
#include <iostream>

#include "Thermaport.h"
#include "Unit1.h"
#include "Unit2.h"
#include "qt_native.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::cerr << "usage: render_windows MAIN.png ABOUT.png\n";
        return 2;
    }
    ui::FormServices services;
    // No trip to the maker's site for a picture: a port nothing listens on.
    services.pageScheme = "http://";
    services.makerHost = "127.0.0.1:9";
    services.openUrl = [](const forms::Window&, const std::string&) { return false; };
    ui::ProgramForms forms(services);

    bool saved = true;
    for (auto [window, path] : {std::pair<forms::Window*, QString>{ui::Form1, args[1]},
                                std::pair<forms::Window*, QString>{ui::Form2, args[2]}}) {
        window->Show();
        QApplication::processEvents();
        if (!forms::qt::Widget(*window).grab().save(path)) {
            std::cerr << "cannot write " << path.toStdString() << '\n';
            saved = false;
        }
    }
    return saved ? 0 : 1;
}
