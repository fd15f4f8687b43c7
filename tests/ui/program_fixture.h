// The program fixture over Qt, and a log of the windows shown and hidden.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QStringList>

#include "common/program_fixture.h"
#include "loopback_http_server.h"
#include "qt_native.h"
#include "qt_printers.h"

namespace testing_support {

using ProgramFixture = ProgramFixtureOn<LoopbackHttpServer>;

// Records, in order, which of the watched windows were shown and hidden:
// "Form2 shown", "Form1 hidden".
class ShowHideLog : public QObject {
public:
    void Watch(const forms::Window* window) { forms::qt::Widget(*window).installEventFilter(this); }
    QStringList entries;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) entries << watched->objectName() + " shown";
        if (event->type() == QEvent::Hide) entries << watched->objectName() + " hidden";
        return false;
    }
};

}  // namespace testing_support
