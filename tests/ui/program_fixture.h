// Both windows as start-up creates them, on a pristine simulated bus and
// access unit, with every message box recorded and answered, the page load
// sent to a port nothing listens on and the system browser replaced by a
// recorder.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <vector>

#include "D2XXUnitnew.h"
#include "Thermaport.h"
#include "Unit1.h"
#include "Unit2.h"
#include "loopback_http_server.h"
#include "qt_printers.h"
#include "recording_boxes.h"
#include "sim_bus.h"

namespace testing_support {

class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override {
        D2XXUnitnew::ResetForTests();
        d2xx::sim::reset();
    }
    void TearDown() override {
        program_.reset();
        D2XXUnitnew::ResetForTests();
        d2xx::sim::reset();
    }

    ui::FormServices QuietServices() {
        ui::FormServices services;
        services.pageScheme = QStringLiteral("http://");
        services.makerHost = QStringLiteral("127.0.0.1:%1").arg(LoopbackHttpServer::ClosedPort());
        services.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        return services;
    }

    // Start-up's windows, with the main window shown as the message loop
    // would show it.
    void Start() { Start(QuietServices()); }
    void Start(const ui::FormServices& services) {
        program_.reset();  // one program's windows at a time
        program_ = std::make_unique<ui::ProgramForms>(services);
        ui::Form1->show();
    }

    RecordingBoxes boxes;
    std::vector<QUrl> opened;

private:
    std::unique_ptr<ui::ProgramForms> program_;
};

// Records, in order, which of the watched windows were shown and hidden:
// "Form2 shown", "Form1 hidden".
class ShowHideLog : public QObject {
public:
    void Watch(QWidget* window) { window->installEventFilter(this); }
    QStringList entries;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) entries << watched->objectName() + " shown";
        if (event->type() == QEvent::Hide) entries << watched->objectName() + " hidden";
        return false;
    }
};

}  // namespace testing_support
