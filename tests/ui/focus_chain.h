// Tab order as built: the window's focus chain, and where Tab really goes.
#pragma once

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include "qt_printers.h"

namespace testing_support {

// The window's controls in focus chain order, leaving out the controls'
// own inner widgets (a text box's viewport, scroll bars) and any control
// not named in `only`.
inline QStringList ControlFocusChain(const QWidget& window, const QStringList& only) {
    QStringList names;
    for (QWidget* w = window.nextInFocusChain(); w != nullptr && w != &window;
         w = w->nextInFocusChain()) {
        if (w->parentWidget() == &window && only.contains(w->objectName())) {
            names << w->objectName();
        }
    }
    return names;
}

// Show and activate `window`, give `start` the focus, press Tab `presses`
// times; the names of the controls that had the focus, `start` first.
inline QStringList TabVisits(QWidget& window, QWidget& start, int presses) {
    window.show();
    QApplication::setActiveWindow(&window);
    start.setFocus(Qt::TabFocusReason);
    QStringList visited;
    for (int i = 0; i <= presses; ++i) {
        QWidget* focus = QApplication::focusWidget();
        visited << (focus != nullptr ? focus->objectName() : QStringLiteral("<none>"));
        if (i < presses && focus != nullptr) QTest::keyClick(focus, Qt::Key_Tab);
    }
    return visited;
}

}  // namespace testing_support
