// The whole start-up with the Win32 message loop: the order of the steps,
// and that only closing the main window ends the program.
#include <gtest/gtest.h>

#include "D2XXUnitnew.h"
#include "Thermaport.h"
#include "Unit1.h"
#include "Unit2.h"
#include "loopback_http_server.h"
#include "sim_bus.h"
#include "win32_probe.h"

namespace {

namespace sim = d2xx::sim;
using forms::win32::Handle;
using ui::StartupStep;

std::function<void()>* inLoopStep = nullptr;
void CALLBACK RunInLoop(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    if (inLoopStep != nullptr) (*inLoopStep)();
}
void CALLBACK GiveUp(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    ADD_FAILURE() << "the program is still running";
    PostQuitMessage(3);
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        D2XXUnitnew::ResetForTests();
        sim::reset();
    }
    void TearDown() override {
        D2XXUnitnew::ResetForTests();
        sim::reset();
    }

    int Run(std::function<void()> inLoop) {
        ui::FormServices services;
        services.pageScheme = "http://";
        services.makerHost =
            "127.0.0.1:" + std::to_string(testing_support::LoopbackHttpServer::ClosedPort());
        services.openUrl = [](const forms::Window&, const std::string&) { return true; };
        inLoopStep = &inLoop;
        int argc = 1;
        char name[] = "thermaport";
        char* argv[] = {name, nullptr};
        const int code = ui::RunThermaport(argc, argv, services, [&](StartupStep step) {
            steps.push_back(step);
            Look(step);
            if (step != StartupStep::MessageLoop) return;
            SetTimer(nullptr, 0, 50, RunInLoop);
            giveUp_ = SetTimer(nullptr, 0, 10000, GiveUp);
        });
        KillTimer(nullptr, giveUp_);
        inLoopStep = nullptr;
        return code;
    }

    void Look(StartupStep step) {
        switch (step) {
            case StartupStep::ApplicationCreated:
                EXPECT_EQ(ui::Form1, nullptr);
                break;
            case StartupStep::Form1Created:
                ASSERT_NE(ui::Form1, nullptr);
                EXPECT_EQ(ui::Form2, nullptr) << "Form1 first";
                EXPECT_FALSE(ui::Form1->Visible()) << "the message loop shows it";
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
    UINT_PTR giveUp_ = 0;
};

TEST_F(Startup, StepsInOrderAndClosingTheMainWindowEndsTheProgram) {
    const int code = Run([] { SendMessageW(Handle(*ui::Form1), WM_SYSCOMMAND, SC_CLOSE, 0); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(steps,
              (std::vector<StartupStep>{StartupStep::ApplicationCreated, StartupStep::Form1Created,
                                        StartupStep::Form2Created, StartupStep::MessageLoop}));
    EXPECT_EQ(ui::Form1, nullptr) << "the windows are gone once the program ends";
    EXPECT_EQ(ui::Form2, nullptr);
}

TEST_F(Startup, ClosingTheAboutWindowDoesNotEndTheProgram) {
    std::vector<std::string> seen;
    const int code = Run([&] {
        SendMessageW(Handle(*ui::Form1->Button2), BM_CLICK, 0, 0);
        SendMessageW(Handle(*ui::Form2), WM_SYSCOMMAND, SC_CLOSE, 0);
        // Still running a moment later, back on the main window.
        win32_probe::Pump(100);
        seen.push_back(ui::Form1->Visible() ? "main window up" : "main window hidden");
        seen.push_back(ui::Form2->Visible() ? "about up" : "about hidden");
        SendMessageW(Handle(*ui::Form1), WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"main window up", "about hidden"}));
}

}  // namespace
