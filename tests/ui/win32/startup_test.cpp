// The whole start-up with the Win32 message loop: the order of the steps,
// that only closing the main window ends the program, and that the session
// ending ends it after the operation in hand, never in the middle of it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "D2XXUnitnew.h"
#include "Thermaport.h"
#include "Unit1.h"
#include "Unit2.h"
#include "chip_images.h"
#include "controller_image.h"
#include "driver_core.h"
#include "ee_image.h"
#include "first_write_hook.h"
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
        D2XXUnitnew::ResetToStartUp();
        sim::reset();
    }
    void TearDown() override {
        forms::win32::SetMessageBoxFunction(nullptr);
        d2xx::core::useBackend(nullptr);
        D2XXUnitnew::ResetToStartUp();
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

// The boxes of the session tests: each recorded; the one left up is shown
// for real (MessageBoxW), the others answered OK at once.
struct SessionBoxes {
    std::vector<std::string> texts;
    std::string leftUp;
    std::function<void()> asItComesUp;
};
SessionBoxes* sessionBoxes = nullptr;
int WINAPI ShowSessionBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    const std::string said = forms::win32::Utf8(text);
    sessionBoxes->texts.push_back(said);
    if (said != sessionBoxes->leftUp) return IDOK;
    if (sessionBoxes->asItComesUp) sessionBoxes->asItComesUp();
    return MessageBoxW(owner, text, caption, type);
}

// The session ending as Windows ends it: from another thread, the main
// window asked (WM_QUERYENDSESSION), then told (WM_ENDSESSION); each message
// waits until the program's thread takes it, in whatever loop it runs.
class SessionEnd {
public:
    ~SessionEnd() {
        if (thread_.joinable()) thread_.join();
    }
    void Start() {
        thread_ = std::thread([this, window = Handle(*ui::Form1)] {
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 10000, &answer);
            agreed = answer != 0;
            SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 10000, &answer);
        });
    }
    std::atomic<bool> agreed{false};

private:
    std::thread thread_;
};

class SessionEnding : public Startup {
protected:
    void SetUp() override {
        Startup::SetUp();
        chip = sim::attach(old);
        sessionBoxes = &boxes;
        forms::win32::SetMessageBoxFunction(ShowSessionBox);
    }
    void TearDown() override {
        Startup::TearDown();
        sessionBoxes = nullptr;
    }

    // Look for Device, then Upgrade, as the user presses them; whether the
    // Upgrade handler returned.
    bool PressBoth() {
        bool returned = false;
        const int code = Run([&] {
            SendMessageW(Handle(*ui::Form1->Button3), BM_CLICK, 0, 0);
            SendMessageW(Handle(*ui::Form1->Button1), BM_CLICK, 0, 0);
            returned = true;
        });
        EXPECT_EQ(code, 0);
        return returned;
    }

    const d2xx::eeprom::Image old = sim::makeControllerImage();
    sim::ChipId chip = -1;
    SessionBoxes boxes;
    SessionEnd session;
};

const std::vector<std::string> kBeforeTheWrites = {"Found Controller: USB Temperature Controller",
                                                   "Old USB Configuration found"};

TEST_F(SessionEnding, WhileTheBoxBeforeTheWritesIsUpTheProgramEndsWritingNothing) {
    boxes.leftUp = "Old USB Configuration found";
    boxes.asItComesUp = [this] { session.Start(); };
    EXPECT_TRUE(PressBoth());
    EXPECT_TRUE(session.agreed);
    EXPECT_EQ(boxes.texts, kBeforeTheWrites);
    EXPECT_EQ(sim::requestCount(chip, sim::Request::EepromWrite), 0u);
    EXPECT_EQ(sim::image(chip), old);
    EXPECT_FALSE(forms::EndRequested()) << "the next program starts not asked";
}

TEST_F(SessionEnding, DuringTheWritesTheUpgradeFinishesThenTheProgramEnds) {
    // Told in the middle of the writes, the program's thread takes the
    // messages only in the loop of the box that follows them.
    testsupport::FirstWriteHook bus([this] { session.Start(); });
    d2xx::core::useBackend(&bus);
    boxes.leftUp = "Upgraded";
    EXPECT_TRUE(PressBoth());
    d2xx::core::useBackend(nullptr);
    EXPECT_TRUE(bus.ran());
    EXPECT_TRUE(session.agreed);
    std::vector<std::string> seen = kBeforeTheWrites;
    seen.push_back("Upgraded");
    EXPECT_EQ(boxes.texts, seen);
    EXPECT_EQ(sim::image(chip), testsupport::UpgradedImage(old));
}

}  // namespace
