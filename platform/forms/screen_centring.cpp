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
    // The native window is made now so that a platform that knows its frame
    // up front reports it. X11 learns the frame from the window manager only
    // once the window is mapped; until then the outer size is the client size.
    (void)window.winId();
    const QPoint position = CentredPosition(screen->size(), window.frameGeometry().size());
    // move() places the frame's top-left corner, as Left and Top do.
    window.move(position.x(), window.y());
    window.move(window.x(), position.y());
}

}  // namespace forms
