#include "screen_centring.h"

#include <QGuiApplication>
#include <QScreen>

namespace forms {

QPoint CentredPosition(QSize screen, QSize outer) {
    // C++ integer division truncates toward zero: 5 px too wide gives -2.
    return {(screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2};
}

void CentreOnPrimaryScreen(QWidget& window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // Before the window is first shown the frame may not be known yet (X11
    // learns it from the window manager on mapping); the client size is the
    // outer size then.
    const QPoint position = CentredPosition(screen->size(), window.frameGeometry().size());
    // move() places the frame's top-left corner, as Left and Top do.
    window.move(position.x(), window.y());
    window.move(window.x(), position.y());
}

}  // namespace forms
