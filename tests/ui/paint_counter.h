// Counts the paint events a window receives: a window's first frame has been
// drawn once the count is 1.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace testing_support {

class PaintCounter : public QObject {
public:
    PaintCounter(QWidget& window, int& paints) : paints_(paints) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints_;
        return false;
    }

private:
    int& paints_;
};

}  // namespace testing_support
