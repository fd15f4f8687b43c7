#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include "open_in_browser.h"
#include "qt_native.h"
#include "thermaport_config.h"

namespace forms {

struct Application::Native {
    Native(int& argc, char** argv) : application(argc, argv) {}
    QApplication application;
};

Application::Application(int& argc, char** argv) : native_(std::make_unique<Native>(argc, argv)) {
    // The version record; the title stays the toolkit's default, the
    // program file's name.
    QApplication::setApplicationVersion(QStringLiteral(THERMAPORT_VERSION));
    // The program ends when the main window is closed, not when the last
    // visible window goes: the windows hand over to each other.
    QApplication::setQuitOnLastWindowClosed(false);
}

Application::~Application() = default;

int Application::Run(Window& mainWindow) {
    mainWindow.native().endsTheProgram = true;
    mainWindow.Show();
    return QApplication::exec();
}

bool OpenInSystemBrowser(const Window&, const std::string& url) {
    return web::OpenInSystemBrowser(QUrl(qt::ToQString(url)));
}

}  // namespace forms
