#include <QGuiApplication>
#include <QScreen>

#include "qt_native.h"
#include "screen_centring.h"

namespace forms {

Size PrimaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {0, 0};
    return {screen->size().width(), screen->size().height()};
}

QPoint qt::PrimaryScreenOrigin() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen == nullptr ? QPoint() : screen->geometry().topLeft();
}

}  // namespace forms
