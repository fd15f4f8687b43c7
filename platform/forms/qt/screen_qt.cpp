#include <QGuiApplication>
#include <QScreen>

#include "screen_centring.h"

namespace forms {

Size PrimaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {0, 0};
    return {screen->size().width(), screen->size().height()};
}

}  // namespace forms
