// The program fixture over Win32, whose main window appears once the
// message loop has run, and a button press.
#pragma once

#include <gtest/gtest.h>

#include "common/program_fixture.h"
#include "loopback_http_server.h"
#include "win32_probe.h"

namespace testing_support {

class ProgramFixture : public ProgramFixtureOn<LoopbackHttpServer> {
protected:
    void AfterShow() override { win32_probe::Pump(30); }
};

// Press a button as a mouse click does, and let the program answer.
inline void Press(const forms::Button* button) {
    SendMessageW(forms::win32::Handle(*button), BM_CLICK, 0, 0);
    win32_probe::Pump(0);
}

}  // namespace testing_support
