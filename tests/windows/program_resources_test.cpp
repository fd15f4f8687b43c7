// The resources of a Windows program file, read back as Windows reads them:
// the version record through GetFileVersionInfoW, the manifest and the icon
// from the file loaded as data.
//   program_resources_test <program file> [--gtest options]
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring programFile;

std::wstring Widen(const char* text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
    return wide;
}

class VersionRecord : public ::testing::Test {
protected:
    void SetUp() override {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(programFile.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version record";
        record.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(programFile.c_str(), 0, size, record.data()));
    }
    std::wstring String(const std::wstring& key) {
        struct Translation {
            WORD language, codePage;
        };
        Translation* translations = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation",
                            reinterpret_cast<void**>(&translations), &length) ||
            length < sizeof(Translation)) {
            ADD_FAILURE() << "no translation";
            return {};
        }
        wchar_t path[64];
        swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\", translations[0].language,
                 translations[0].codePage);
        wchar_t* value = nullptr;
        if (!VerQueryValueW(record.data(), (path + key).c_str(), reinterpret_cast<void**>(&value),
                            &length)) {
            return L"(missing)";
        }
        return std::wstring(value);
    }
    std::vector<BYTE> record;
};

TEST_F(VersionRecord, Strings) {
    const struct {
        const wchar_t* key;
        const wchar_t* value;
    } expected[] = {
        {L"FileVersion", L"1.0.1.0"},
        {L"ProductVersion", L"1.0.0.0"},
        {L"FileDescription", L"Thermaport Utility"},
        {L"Comments", L"Used to update USB setting to allow generic USB driver"},
        {L"CompanyName", L"Quorvex"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(String(key), value) << key;
}

TEST_F(VersionRecord, NumericVersionsAndType) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));  // 1.0
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 1));  // .1.0
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

class ProgramFile : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryExW(programFile.c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override {
        if (module != nullptr) FreeLibrary(module);
    }
    std::string Manifest() {
        const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
        if (found == nullptr) return {};
        const HGLOBAL loaded = LoadResource(module, found);
        const auto* text = static_cast<const char*>(LockResource(loaded));
        return text ? std::string(text, SizeofResource(module, found)) : std::string{};
    }
    HMODULE module = nullptr;
};

TEST_F(ProgramFile, ManifestAsksForCommonControls6AsInvokerWithoutDpiAwareness) {
    const std::string manifest = Manifest();
    ASSERT_FALSE(manifest.empty()) << "no manifest";
    EXPECT_NE(manifest.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"),
              std::string::npos);
    EXPECT_NE(manifest.find(R"(requestedExecutionLevel level="asInvoker")"), std::string::npos);
    EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);  // also catches dpiAwareness
}

// Windows refuses to start a program whose manifest names an architecture
// other than the file's (Wine does not mind, so only this test notices).
TEST_F(ProgramFile, ManifestNamesTheProgramsArchitecture) {
    const std::string manifest = Manifest();
    const std::string own = sizeof(void*) == 8 ? "amd64" : "x86";
    const std::string identity = R"(name="Quorvex.Thermaport")";
    const auto at = manifest.find(identity);
    ASSERT_NE(at, std::string::npos) << "no assemblyIdentity of the program";
    const auto end = manifest.find("/>", at);
    EXPECT_NE(manifest.substr(at, end - at).find(R"(processorArchitecture=")" + own + '"'),
              std::string::npos)
        << manifest.substr(at, end - at);
}

TEST_F(ProgramFile, CarriesTheProgramIcon) {
    const auto groupIcon = MAKEINTRESOURCEW(14);  // RT_GROUP_ICON
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), groupIcon), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: %s <program file>\n", argv[0]);
        return 2;
    }
    programFile = Widen(argv[1]);
    return RUN_ALL_TESTS();
}
