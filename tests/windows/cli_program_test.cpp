// The real thermaport-cli.exe, a console program, on the simulated
// FTD2XX.DLL with two controllers attached: one old, one upgraded. Their
// chips live in files, so the test sees what the program wrote.
//   cli_program_test <thermaport-cli.exe> <scratch folder>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "chip_images.h"

namespace {

using d2xx::eeprom::Image;
using nlohmann::json;

std::string cliExe;
std::string oldChip, upgradedChip;

void WriteChip(const std::string& file, const Image& image) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    ASSERT_TRUE(out.good());
}

Image ReadChip(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    Image image{};
    EXPECT_EQ(bytes.size(), image.size());
    if (bytes.size() == image.size()) std::memcpy(image.data(), bytes.data(), image.size());
    return image;
}

struct CliRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;
};

// Run the program with its standard output on a pipe; standard error is
// the test's.
CliRun RunCli(const std::string& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    CliRun run;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        ADD_FAILURE() << "CreatePipe failed";
        return run;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::string commandLine = "\"" + cliExe + "\" " + arguments;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "cannot start " << commandLine << ": error " << GetLastError();
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return run;
    }
    CloseHandle(writeEnd);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        run.out.append(buffer, got);
    }
    CloseHandle(readEnd);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0) << commandLine;
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Console output may carry CR LF line ends.
    std::string text;
    for (const char c : run.out) {
        if (c != '\r') text += c;
    }
    run.out = text;
    return run;
}

class CliProgram : public ::testing::Test {
protected:
    void SetUp() override {
        WriteChip(oldChip, testsupport::ControllerImage());
        WriteChip(upgradedChip, testsupport::ControllerImage(0x6001));
    }
};

TEST_F(CliProgram, ListsBothControllersByTheDriversLocationId) {
    const CliRun run = RunCli("list --json");
    ASSERT_EQ(run.exitCode, 0u) << run.out;
    const json doc = json::parse(run.out);
    ASSERT_EQ(doc["controllers"].size(), 2u) << doc;
    const json& first = doc["controllers"][0];
    const json& second = doc["controllers"][1];
    EXPECT_EQ(first["eeprom"]["state"], "old");
    EXPECT_EQ(second["eeprom"]["state"], "upgraded");
    // On Windows the location is the driver's id, shown as a number.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", first["location_id"].get<unsigned>());
    EXPECT_EQ(first["location"], text);
    EXPECT_NE(first["location_id"], second["location_id"]);

    const CliRun lines = RunCli("list");
    EXPECT_EQ(lines.exitCode, 0u);
    EXPECT_EQ(lines.out.rfind(text, 0), 0u) << lines.out;
    EXPECT_NE(lines.out.find("0403:d4c0  Q1000001  USB Temperature Controller  old\n"),
              std::string::npos)
        << lines.out;
}

TEST_F(CliProgram, UpgradesTheOldOneOfTwoByLocationOrAll) {
    // Two plugged in and none chosen: nothing is written.
    const CliRun none = RunCli("upgrade");
    EXPECT_EQ(none.exitCode, 2u) << none.out;
    EXPECT_EQ(ReadChip(oldChip), testsupport::ControllerImage());

    const json listed = json::parse(RunCli("list --json").out);
    const std::string location = listed["controllers"][0]["location"].get<std::string>();
    const CliRun one = RunCli("upgrade --location " + location + " --json");
    EXPECT_EQ(one.exitCode, 0u) << one.out;
    const json doc = json::parse(one.out);
    ASSERT_EQ(doc["controllers"].size(), 1u);
    EXPECT_EQ(doc["controllers"][0]["result"], "upgraded");
    EXPECT_EQ(ReadChip(oldChip), testsupport::ControllerImage(0x6001))
        << "exactly upgraded, nothing else changed";
    EXPECT_EQ(ReadChip(upgradedChip), testsupport::ControllerImage(0x6001));

    WriteChip(oldChip, testsupport::ControllerImage());
    const CliRun all = RunCli("upgrade --all");
    EXPECT_EQ(all.exitCode, 0u) << all.out;
    EXPECT_NE(all.out.find("summary: 1 upgraded, 1 not needed, 0 refused, 0 failed"),
              std::string::npos)
        << all.out;
    EXPECT_EQ(ReadChip(oldChip), testsupport::ControllerImage(0x6001));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        fprintf(stderr, "usage: %s <thermaport-cli.exe> <scratch folder>\n", argv[0]);
        return 2;
    }
    cliExe = argv[1];
    const std::string folder = argv[2];
    CreateDirectoryA(folder.c_str(), nullptr);
    oldChip = folder + "\\old-chip.bin";
    upgradedChip = folder + "\\upgraded-chip.bin";
    // The simulated FTD2XX.DLL attaches one chip per file, in this order.
    SetEnvironmentVariableA("THERMAPORT_SIM_CHIP_FILE", (oldChip + ";" + upgradedChip).c_str());
    return RUN_ALL_TESTS();
}
