// The access unit bound to FTD2XX.DLL at load time, run on the simulated
// library (one old-style controller attached, its chip kept in the file
// THERMAPORT_SIM_CHIP_FILE names, which the test starts without).
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "D2XXUnitnew.h"
#include "ee_image.h"
#include "image_diff.h"
#include "thermaport_config.h"

namespace {

using d2xx::eeprom::Image;

Image ChipFileImage() {
    const char* path = std::getenv("THERMAPORT_SIM_CHIP_FILE");
    if (path == nullptr) ADD_FAILURE() << "THERMAPORT_SIM_CHIP_FILE is not set";
    std::ifstream in(path ? path : "", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    Image image{};
    if (bytes.size() != image.size()) {
        ADD_FAILURE() << "chip file holds " << bytes.size() << " bytes";
        return image;
    }
    std::memcpy(image.data(), bytes.data(), image.size());
    return image;
}

d2xx::eeprom::Decoded Decode(const Image& image) {
    d2xx::eeprom::Decoded decoded;
    EXPECT_EQ(d2xx::eeprom::decode(image, decoded), FT_OK);
    return decoded;
}

class DriverBinding : public ::testing::Test {
protected:
    void SetUp() override {
        D2XXUnitnew::ResetToStartUp();
        D2XXUnitnew::SetErrorBox([this](const std::string& m) { errors += m + "\n"; });
    }
    void TearDown() override {
        D2XXUnitnew::ResetToStartUp();
        EXPECT_EQ(errors, "");
    }
    void OpenAndRead() {
        ASSERT_EQ(D2XXUnitnew::GetFTDeviceCount(), FT_OK);
        ASSERT_EQ(D2XXUnitnew::Open_USB_Device_By_Serial_Number(THERMAPORT_CONTROLLER_SERIAL),
                  FT_OK);
        ASSERT_EQ(D2XXUnitnew::ReadControllerEEPROM(), FT_OK);
    }
    std::string errors;
};

TEST_F(DriverBinding, EntryPointsComeFromFtd2xxDllByPlainName) {
    const HMODULE library = GetModuleHandleW(L"FTD2XX.DLL");
    ASSERT_NE(library, nullptr) << "FTD2XX.DLL was not loaded with the program";
    for (const char* name : {"FT_CreateDeviceInfoList", "FT_GetDeviceInfoDetail", "FT_OpenEx",
                             "FT_Close", "FT_ReadEE", "FT_WriteEE"}) {
        EXPECT_NE(GetProcAddress(library, name), nullptr) << name;
    }
    // The vendor's library knows no stdcall-decorated names.
    for (const char* name : {"FT_OpenEx@12", "_FT_OpenEx@12", "FT_WriteEE@12"}) {
        EXPECT_EQ(GetProcAddress(library, name), nullptr) << name;
    }
}

TEST_F(DriverBinding, AccessUnitFindsAndReadsTheController) {
    const auto chip = Decode(ChipFileImage());
    ASSERT_EQ(D2XXUnitnew::GetFTDeviceCount(), FT_OK);
    EXPECT_EQ(D2XXUnitnew::FTDeviceCount, 1u);
    ASSERT_EQ(D2XXUnitnew::GetFTDeviceDescription(0), FT_OK);
    EXPECT_EQ(D2XXUnitnew::FTDeviceText, chip.strings.description);

    OpenAndRead();
    const FT_PROGRAM_DATA& record = D2XXUnitnew::EEProgramData;
    EXPECT_EQ(record.VendorId, 0x0403);
    EXPECT_EQ(record.ProductId, 0xD4C0);
    EXPECT_STREQ(record.Manufacturer, chip.strings.manufacturer.c_str());
    EXPECT_STREQ(record.Description, chip.strings.description.c_str());
    EXPECT_STREQ(record.SerialNumber, THERMAPORT_CONTROLLER_SERIAL);
}

// The record is the one the vendor documents, filled at its offsets, which
// differ between the 32-bit and the 64-bit library (pointers of 4 or 8
// bytes): look at the raw bytes there, not through the field names.
TEST_F(DriverBinding, ReadFillsTheRecordAtTheDocumentedOffsets) {
    constexpr bool k64 = sizeof(void*) == 8;
    const FT_PROGRAM_DATA chip = Decode(ChipFileImage()).data;
    OpenAndRead();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&D2XXUnitnew::EEProgramData);
    const auto at = [bytes](std::size_t offset, std::size_t size) {
        std::uint64_t value = 0;
        std::memcpy(&value, bytes + offset, size);  // little-endian
        return value;
    };
    struct Field {
        const char* name;
        std::size_t offset32, offset64, size;
        std::uint64_t expected;
    };
    const Field fields[] = {
        {"Signature2", 4, 4, 4, 0xFFFFFFFFu},
        {"VendorId", 12, 12, 2, 0x0403},
        {"ProductId", 14, 14, 2, 0xD4C0},
        {"MaxPower", 32, 48, 2, chip.MaxPower},
        {"PnP", 34, 50, 2, chip.PnP},
        {"SelfPowered", 36, 52, 2, chip.SelfPowered},
        {"RemoteWakeup", 38, 54, 2, chip.RemoteWakeup},
        {"SerNumEnable", 44, 60, 1, chip.SerNumEnable},
        {"USBVersion", 46, 62, 2, chip.USBVersion},
        {"EndpointSize", 70, 86, 1, chip.EndpointSize},
        {"SerNumEnableR", 72, 88, 1, chip.SerNumEnableR},
        {"Cbus0", 81, 97, 1, chip.Cbus0},
        {"Cbus1", 82, 98, 1, chip.Cbus1},
        {"Cbus2", 83, 99, 1, chip.Cbus2},
        {"Cbus3", 84, 100, 1, chip.Cbus3},
        {"Cbus4", 85, 101, 1, chip.Cbus4},
        {"RIsD2XX", 86, 102, 1, chip.RIsD2XX},
    };
    for (const Field& f : fields) {
        EXPECT_EQ(at(k64 ? f.offset64 : f.offset32, f.size), f.expected) << f.name;
    }
    // The four string pointers from offset 16, 4 or 8 bytes each.
    const char* buffers[] = {D2XXUnitnew::EEManufacturer, D2XXUnitnew::EEManufacturerId,
                             D2XXUnitnew::EEDescription, D2XXUnitnew::EESerialNumber};
    constexpr std::size_t kPointer = k64 ? 8 : 4;
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(at(16 + kPointer * i, kPointer), reinterpret_cast<std::uintptr_t>(buffers[i]))
            << "string " << i;
    }
    // The chip's FT232R values are not all zero, so the group is really read.
    EXPECT_NE(chip.Cbus0 | chip.Cbus1 | chip.Cbus2 | chip.Cbus3 | chip.Cbus4, 0);
    EXPECT_NE(chip.MaxPower, 0);
}

TEST_F(DriverBinding, ProgrammingChangesOnlyTheProductIdOnTheChip) {
    const Image before = ChipFileImage();
    OpenAndRead();
    D2XXUnitnew::EEProgramData.ProductId = 0x6001;
    ASSERT_EQ(D2XXUnitnew::ProgramControllerEEPROM(), FT_OK);

    const Image after = ChipFileImage();
    EXPECT_EQ(testsupport::ChangedBytes(before, after), testsupport::kProductIdAndChecksum);
    ASSERT_EQ(D2XXUnitnew::ReadControllerEEPROM(), FT_OK);
    EXPECT_EQ(D2XXUnitnew::EEProgramData.ProductId, 0x6001);

    // And back, leaving the chip as the other tests expect it.
    D2XXUnitnew::EEProgramData.ProductId = 0xD4C0;
    ASSERT_EQ(D2XXUnitnew::ProgramControllerEEPROM(), FT_OK);
    EXPECT_EQ(ChipFileImage(), before);
}

// Bound at load time: without FTD2XX.DLL on its path the program never runs.
TEST(DriverLibrary, ProgramDoesNotStartWithoutIt) {
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
    // Only the system directories on the path; the exe's own directory
    // holds no FTD2XX.DLL.
    wchar_t windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    const std::wstring environment = L"PATH=" + std::wstring(windows) + L"\\system32;" + windows +
                                     L'\0' + L"SystemRoot=" + windows + L'\0' + L'\0';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                       const_cast<wchar_t*>(environment.c_str()), nullptr, &startup, &process));
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    constexpr DWORD kDllNotFound = 0xC0000135;  // STATUS_DLL_NOT_FOUND
    EXPECT_EQ(exitCode, kDllNotFound);
}

}  // namespace
