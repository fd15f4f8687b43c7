// The real thermaport.exe on the simulated FTD2XX.DLL, driven from outside
// as the user drives it: Look for Device, then Upgrade, answering each box.
// The chip lives in a file, so the test sees what the program wrote.
//   program_upgrade_test <thermaport.exe> <thermaport-demo.exe> <scratch chip file>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chip_images.h"
#include "chip_state.h"
#include "image_diff.h"
#include "remote_window.h"

namespace {

using d2xx::eeprom::Image;

std::wstring thermaportExe, demoExe;
std::string chipFile;

constexpr DWORD kTimeoutMs = 20000;
const std::wstring kMainCaption = L"Quorvex USB Temperature Controller Upgrade Utility";
// The box that comes after an operation's own and says what to do now.
const std::wstring kGuidanceCaption = L"What to do now";

// Information boxes are captioned with the program file's name, without
// its extension.
std::wstring InfoCaption(const std::wstring& exe) {
    const auto slash = exe.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? exe : exe.substr(slash + 1);
    return name.substr(0, name.rfind(L'.'));
}

void WriteChip(const Image& image) {
    std::ofstream out(chipFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    ASSERT_TRUE(out.good());
}

Image ReadChip() {
    std::ifstream in(chipFile, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    Image image{};
    EXPECT_EQ(bytes.size(), image.size());
    if (bytes.size() == image.size()) std::memcpy(image.data(), bytes.data(), image.size());
    return image;
}

// One run of a program: its main window and what the user saw in boxes.
class Session {
public:
    explicit Session(const std::wstring& exe)
        : program_(L"\"" + exe + L"\""), infoCaption_(InfoCaption(exe)) {
        main_ = remote::WaitForWindow(program_.Id(), kMainCaption, kTimeoutMs);
    }
    HWND Main() const { return main_; }
    HWND Button(const wchar_t* caption) const {
        return remote::FindChild(main_, L"Button", std::wstring(caption));
    }
    // Label1, the status line at the bottom.
    std::wstring StatusText() const {
        const HWND label = remote::ChildAt(main_, L"Static", {24, 190});
        EXPECT_NE(label, nullptr) << "no status label";
        return label ? remote::Text(label) : L"(none)";
    }

    // Press a button and answer the boxes that follow, information and
    // error boxes alike.
    std::vector<remote::Box> PressAnswering(const wchar_t* caption, std::size_t boxes) {
        remote::Click(Button(caption));
        std::vector<remote::Box> shown;
        for (std::size_t i = 0; i < boxes; ++i) {
            const auto box = remote::DismissBox(program_.Id(), kTimeoutMs);
            if (!box) break;
            shown.push_back(*box);
        }
        return shown;
    }
    // Press a button and answer the information boxes that follow: their
    // texts, in order. With `guidance`, the box that says what to do now
    // comes after them; its text is left in `guidanceText`.
    std::vector<std::wstring> Press(const wchar_t* caption, std::size_t boxes,
                                    bool guidance = false) {
        std::vector<std::wstring> texts;
        std::vector<remote::Box> shown = PressAnswering(caption, boxes + (guidance ? 1 : 0));
        guidanceText.clear();
        if (guidance && !shown.empty()) {
            EXPECT_EQ(shown.back().caption, kGuidanceCaption) << shown.back().text;
            EXPECT_FALSE(shown.back().icon);
            guidanceText = shown.back().text;
            shown.pop_back();
        }
        for (const remote::Box& box : shown) {
            EXPECT_EQ(box.caption, infoCaption_) << box.text;
            EXPECT_FALSE(box.icon) << box.text;
            texts.push_back(box.text);
        }
        return texts;
    }
    std::wstring guidanceText;
    const std::wstring& InformationCaption() const { return infoCaption_; }
    // Close the main window as the user would; the exit code.
    std::optional<DWORD> Close() {
        PostMessageW(main_, WM_CLOSE, 0, 0);
        return program_.WaitForExit(kTimeoutMs);
    }

private:
    remote::Program program_;
    std::wstring infoCaption_;
    HWND main_ = nullptr;
};

TEST(ThermaportExe, UpgradesAnOldControllerChangingOnlyTheProductId) {
    const Image before = testsupport::ControllerImage(0xD4C0);
    WriteChip(before);

    Session run(thermaportExe);
    ASSERT_NE(run.Main(), nullptr) << "no main window";
    ASSERT_NE(run.Button(L"Upgrade"), nullptr);
    EXPECT_FALSE(IsWindowEnabled(run.Button(L"Upgrade")));

    EXPECT_EQ(run.Press(L"Look for Device", 1),
              std::vector<std::wstring>{L"Found Controller: USB Temperature Controller"});
    EXPECT_TRUE(IsWindowEnabled(run.Button(L"Upgrade")));
    EXPECT_EQ(run.Press(L"Upgrade", 2, /*guidance=*/true),
              (std::vector<std::wstring>{L"Old USB Configuration found", L"Upgraded"}));
    EXPECT_NE(run.guidanceText.find(L"Unplug it and plug it back in now"), std::wstring::npos)
        << run.guidanceText;
    EXPECT_EQ(run.StatusText(), L"54464");
    EXPECT_EQ(run.Close(), std::optional<DWORD>{0});

    const Image after = ReadChip();
    EXPECT_EQ(testsupport::ChangedBytes(before, after), testsupport::kProductIdAndChecksum);
    EXPECT_EQ(d2xx::eeprom::word(after, 2), 0x6001);
}

TEST(ThermaportExe, LeavesAnUpgradedControllerAsItIs) {
    const Image before = testsupport::ControllerImage(0x6001);
    WriteChip(before);

    Session run(thermaportExe);
    ASSERT_NE(run.Main(), nullptr) << "no main window";
    run.Press(L"Look for Device", 1);
    EXPECT_EQ(run.Press(L"Upgrade", 1),
              std::vector<std::wstring>{L"Upgrade not needed on this controller"});
    EXPECT_EQ(run.StatusText(), L"24577");
    EXPECT_EQ(run.Close(), std::optional<DWORD>{0});
    EXPECT_EQ(ReadChip(), before);
}

// Faults met while the EEPROM is programmed, armed in the simulated
// FTD2XX.DLL (THERMAPORT_SIM_FAULTS, and THERMAPORT_SIM_LATCH for its chip's
// latch) for one run of thermaport.exe. The upgrade sends six word writes:
// the id pair (word 2 twice, then word 3), then the checksum pair (62
// twice, 63), each pair read before it is written and after. A refused or
// lost write is sent again; an unplug, or a chip that keeps refusing, ends
// the run with the error box. Whatever happened, the chip is left as read,
// upgraded, or with the id pair alone written, and the next run of the
// program, the chip plugged in again, finishes the upgrade.
struct WriteFault {
    const char* name;
    const char* faults;
    const wchar_t* error;  // the error box the run ends with, if any
    testsupport::ChipState after;
    const wchar_t* says;          // what the box after it says to do now
    const char* latch = nullptr;  // THERMAPORT_SIM_LATCH, if set
};

class ThermaportExeFaults : public ::testing::TestWithParam<WriteFault> {};

TEST_P(ThermaportExeFaults, LeaveTheChipWholeAndTheNextRunFinishes) {
    using testsupport::ChipState;
    const WriteFault& fault = GetParam();
    const Image before = testsupport::ControllerImage(0xD4C0);
    WriteChip(before);

    std::vector<std::wstring> expected = {L"Old USB Configuration found"};
    expected.push_back(fault.error ? fault.error : L"Upgraded");
    {
        SetEnvironmentVariableA("THERMAPORT_SIM_FAULTS", fault.faults);
        SetEnvironmentVariableA("THERMAPORT_SIM_LATCH", fault.latch);
        Session run(thermaportExe);
        SetEnvironmentVariableA("THERMAPORT_SIM_FAULTS", nullptr);
        SetEnvironmentVariableA("THERMAPORT_SIM_LATCH", nullptr);
        ASSERT_NE(run.Main(), nullptr) << "no main window";
        run.Press(L"Look for Device", 1);
        // The operation's two boxes, then what to do now.
        const auto boxes = run.PressAnswering(L"Upgrade", 3);
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(boxes[0].text, expected[0]);
        EXPECT_EQ(boxes[1].text, expected[1]);
        EXPECT_EQ(boxes[1].caption, fault.error ? L"Error" : run.InformationCaption());
        EXPECT_EQ(boxes[2].caption, kGuidanceCaption);
        EXPECT_NE(boxes[2].text.find(fault.says), std::wstring::npos) << boxes[2].text;
        EXPECT_EQ(run.Close(), std::optional<DWORD>{0});
    }
    EXPECT_EQ(testsupport::Classify(before, ReadChip()), fault.after);
    if (fault.after == ChipState::Upgraded) return;

    // Cut short, it comes up with the chip's defaults: the search says it
    // may be a controller cut short.
    Session again(thermaportExe);
    ASSERT_NE(again.Main(), nullptr) << "no main window";
    const bool cutShort = fault.after == ChipState::Interrupted;
    EXPECT_EQ(again.Press(L"Look for Device", 1, cutShort).size(), 1u);
    if (cutShort) {
        EXPECT_NE(again.guidanceText.find(L"may be a controller whose upgrade was cut short"),
                  std::wstring::npos)
            << again.guidanceText;
    }
    EXPECT_EQ(again.Press(L"Upgrade", 2, /*guidance=*/true),
              (std::vector<std::wstring>{L"Old USB Configuration found", L"Upgraded"}));
    EXPECT_EQ(again.Close(), std::optional<DWORD>{0});
    EXPECT_EQ(testsupport::Classify(before, ReadChip()), ChipState::Upgraded);
}

constexpr wchar_t kUnplugged[] = L"FT_EE_Program - Device not found...";
constexpr wchar_t kRefused[] = L"FT_EE_Program - EEPROM write failed...";
constexpr wchar_t kReplugNow[] = L"Unplug it and plug it back in now";
constexpr wchar_t kPlugBackIn[] = L"Plug it back in, press Look for Device";
using testsupport::ChipState;
INSTANTIATE_TEST_SUITE_P(
    EachWrite, ThermaportExeFaults,
    ::testing::Values(
        WriteFault{"StallAtWord2", "write:0:refused", nullptr, ChipState::Upgraded, kReplugNow},
        WriteFault{"StallAtWord3", "write:2:refused", nullptr, ChipState::Upgraded, kReplugNow},
        WriteFault{"StallAtWord62", "write:3:refused", nullptr, ChipState::Upgraded, kReplugNow},
        WriteFault{"StallAtWord63", "write:5:refused", nullptr, ChipState::Upgraded, kReplugNow},
        WriteFault{"LostWord2", "write:0:lost", nullptr, ChipState::Upgraded, kReplugNow},
        // The id pair lands; the checksum pair, and the undo, are refused.
        WriteFault{"RefusedFromWord62On", "write:3:refused:persistent", kRefused,
                   ChipState::Interrupted, L"part of it was written. Press Upgrade again"},
        WriteFault{"UnplugAtWord2", "write:0:unplug", kUnplugged, ChipState::AsRead, kPlugBackIn},
        // Word 2 waits in the chip for word 3, which never comes.
        WriteFault{"UnplugAtWord3", "write:2:unplug", kUnplugged, ChipState::AsRead, kPlugBackIn},
        WriteFault{"UnplugAtWord62", "write:3:unplug", kUnplugged, ChipState::Interrupted,
                   kPlugBackIn},
        WriteFault{"UnplugAtWord63", "write:5:unplug", kUnplugged, ChipState::Interrupted,
                   kPlugBackIn},
        // One latch register: word 62's first write lost, then unplugged
        // just after its second lands. Sent once, a lost word 62 let word
        // 63 commit the id still in the latch into word 62.
        WriteFault{"LatchRegisterLostWord62ThenUnplug", "write:3:lost,write:4:unplug-after",
                   kUnplugged, ChipState::Interrupted, kPlugBackIn, "register:ffff"}),
    [](const auto& info) { return std::string(info.param.name); });

// FTD2XX.DLL is bound at load time: where it cannot be found, the program
// never runs (and so never shows a window).
TEST(ThermaportExe, DoesNotStartWithoutFtd2xxDll) {
    wchar_t windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    const std::wstring system = windows;
    remote::Program program(L"\"" + thermaportExe + L"\"",
                            std::vector<std::wstring>{L"PATH=" + system + L"\\system32;" + system,
                                                      L"SystemRoot=" + system});
    constexpr DWORD kDllNotFound = 0xC0000135;  // STATUS_DLL_NOT_FOUND
    EXPECT_EQ(program.WaitForExit(kTimeoutMs), std::optional<DWORD>{kDllNotFound});
}

TEST(ThermaportDemoExe, ShowsTheMainWindowAndFindsItsController) {
    Session run(demoExe);
    ASSERT_NE(run.Main(), nullptr) << "no main window";
    const SIZE client = remote::ClientSize(run.Main());
    EXPECT_EQ(client.cx, 509);
    EXPECT_EQ(client.cy, 211);
    EXPECT_EQ(run.Press(L"Look for Device", 1),
              std::vector<std::wstring>{L"Found Controller: USB Temperature Controller"});
    EXPECT_EQ(run.Close(), std::optional<DWORD>{0});
}

std::wstring Widen(const char* text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
    return wide;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 4) {
        fprintf(stderr, "usage: %s <thermaport.exe> <thermaport-demo.exe> <chip file>\n", argv[0]);
        return 2;
    }
    thermaportExe = Widen(argv[1]);
    demoExe = Widen(argv[2]);
    chipFile = argv[3];
    // The simulated FTD2XX.DLL keeps its chip where this names.
    SetEnvironmentVariableA("THERMAPORT_SIM_CHIP_FILE", chipFile.c_str());
    return RUN_ALL_TESTS();
}
