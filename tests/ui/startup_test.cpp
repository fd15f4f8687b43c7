// The whole start-up, message loop included: the order of the steps, the
// windows at each, and that only closing the main window ends the program.
// Each test makes its own QApplication, as the program does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <optional>

#include "D2XXUnitnew.h"
#include "Thermaport.h"
#include "Unit1.h"
#include "Unit2.h"
#include "loopback_http_server.h"
#include "page_fetch_module.h"
#include "qt_controls.h"
#include "qt_printers.h"
#include "screen_centring.h"
#include "sim_bus.h"
#include "wait_until.h"

namespace {

namespace sim = d2xx::sim;
using testing_support::Press;
using testing_support::Q;
using ui::StartupStep;

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        web::SetPageFetchModulePath(QStringLiteral(THERMAPORT_PAGE_FETCH_MODULE));
        D2XXUnitnew::ResetToStartUp();
        sim::reset();
    }
    void TearDown() override {
        D2XXUnitnew::ResetToStartUp();
        sim::reset();
    }

    // Run the program, calling `inLoop` once the message loop runs.
    int Run(const std::function<void()>& inLoop) {
        ui::FormServices services;
        services.pageScheme = "http://";
        services.makerHost =
            "127.0.0.1:" + std::to_string(testing_support::LoopbackHttpServer::ClosedPort());
        services.openUrl = [](const forms::Window&, const std::string&) { return true; };
        int argc = 1;
        char name[] = "thermaport";
        char* argv[] = {name, nullptr};
        return ui::RunThermaport(argc, argv, services, [&](StartupStep step) {
            steps.push_back(step);
            Look(step);
            if (step != StartupStep::MessageLoop) return;
            QTimer::singleShot(0, inLoop);
            // A program that does not end when it should fails here, not by
            // hanging the run.
            QTimer::singleShot(5000, QCoreApplication::instance(), [] {
                ADD_FAILURE() << "the program is still running";
                QCoreApplication::exit(3);
            });
        });
    }

    // What each step finds.
    void Look(StartupStep step) {
        switch (step) {
            case StartupStep::ApplicationCreated:
                EXPECT_NE(QApplication::instance(), nullptr);
                EXPECT_EQ(ui::Form1, nullptr);
                EXPECT_EQ(QCoreApplication::applicationName(), "thermaport")
                    << "the title comes from the program file's name";
                EXPECT_EQ(QCoreApplication::applicationVersion(), "1.0.1.0");
                break;
            case StartupStep::Form1Created:
                ASSERT_NE(ui::Form1, nullptr);
                if (watchForm1) watchForm1();
                EXPECT_EQ(ui::Form2, nullptr) << "Form1 first";
                EXPECT_FALSE(ui::Form1->Visible()) << "the message loop shows it";
                {
                    const QSize screen = QGuiApplication::primaryScreen()->size();
                    const QSize outer = Q(ui::Form1)->frameGeometry().size();
                    const forms::Point centred = forms::CentredPosition(
                        {screen.width(), screen.height()}, {outer.width(), outer.height()});
                    EXPECT_EQ(Q(ui::Form1)->pos(), QPoint(centred.x, centred.y));
                }
                break;
            case StartupStep::Form2Created:
                ASSERT_NE(ui::Form2, nullptr);
                EXPECT_FALSE(ui::Form2->Visible()) << "created hidden";
                break;
            case StartupStep::MessageLoop:
                EXPECT_TRUE(ui::Form1->Visible());
                EXPECT_FALSE(ui::Form2->Visible());
                EXPECT_EQ(sim::callCount(sim::Call::ListDevices), 0u)
                    << "no device is touched before a button is pressed";
                break;
        }
    }

    std::vector<StartupStep> steps;
    // Called once Form1 exists.
    std::function<void()> watchForm1;
};

TEST_F(Startup, StepsInOrderAndClosingTheMainWindowEndsTheProgram) {
    bool closedInLoop = false;
    const int code = Run([&] { closedInLoop = Q(ui::Form1)->close(); });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(closedInLoop);
    EXPECT_EQ(steps,
              (std::vector<StartupStep>{StartupStep::ApplicationCreated, StartupStep::Form1Created,
                                        StartupStep::Form2Created, StartupStep::MessageLoop}));
    EXPECT_EQ(ui::Form1, nullptr) << "the windows are gone once the program ends";
    EXPECT_EQ(ui::Form2, nullptr);
}

bool AboutTextBuilt() {
    return qobject_cast<QPlainTextEdit*>(ui::Form2->Memo1->native().widget) != nullptr;
}

// What was there when the main window was first painted: the window icon,
// the About window's text box.
class AtFirstPaint : public QObject {
public:
    std::optional<bool> hadIcon;
    std::optional<bool> hadAboutText;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !hadIcon) {
            hadIcon = !QApplication::windowIcon().isNull();
            hadAboutText = AboutTextBuilt();
        }
        return false;
    }
};

TEST_F(Startup, IconAndAboutTextComeOnceTheMainWindowIsDrawn) {
    AtFirstPaint probe;
    watchForm1 = [&] { Q(ui::Form1)->installEventFilter(&probe); };
    bool iconCame = false;
    bool aboutTextCame = false;
    const int code = Run([&] {
        iconCame = testing_support::WaitUntil([] { return !QApplication::windowIcon().isNull(); });
        aboutTextCame = testing_support::WaitUntil(AboutTextBuilt);
        // From the icon theme or built in: a pixmap at each size means an
        // image was actually found.
        for (const int size : {16, 32, 256}) {
            EXPECT_EQ(QApplication::windowIcon().pixmap(QSize(size, size)).size(),
                      QSize(size, size))
                << "window icon at " << size << " px";
        }
        ui::Form1->Close();
    });
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(probe.hadIcon.has_value()) << "the main window was never painted";
    EXPECT_FALSE(*probe.hadIcon) << "looked up before the main window's first frame";
    EXPECT_FALSE(*probe.hadAboutText) << "built before the main window's first frame";
    EXPECT_TRUE(iconCame);
    EXPECT_TRUE(aboutTextCame);
}

TEST_F(Startup, ClosingTheAboutWindowDoesNotEndTheProgram) {
    QStringList seen;
    const int code = Run([&] {
        Press(ui::Form1->Button2);
        Q(ui::Form2)->close();
        // Still running a moment later, back on the main window.
        QTimer::singleShot(50, [&] {
            seen << (ui::Form1->Visible() ? "main window up" : "main window hidden");
            seen << (ui::Form2->Visible() ? "about up" : "about hidden");
            Q(ui::Form1)->close();
        });
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen, (QStringList{"main window up", "about hidden"}));
}

}  // namespace
