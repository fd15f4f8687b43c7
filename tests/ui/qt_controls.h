// The Qt widgets behind the window API's controls, and pressing a button as
// the user does, with the mouse.
#pragma once

#include <QPushButton>
#include <QTest>

#include "qt_native.h"

namespace testing_support {

template <class T = QWidget>
T* Q(const forms::Control* control) {
    return &forms::qt::Widget<T>(*control);
}
inline QWidget* Q(const forms::Window* window) { return &forms::qt::Widget(*window); }

inline void Press(const forms::Button* button) {
    QTest::mouseClick(Q<QPushButton>(button), Qt::LeftButton);
}

}  // namespace testing_support
