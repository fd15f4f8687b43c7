// The copies of an upgrade's image in a folder of the user's: where the
// folder is, what a copy is on the disk, and what is not taken for one.
#include "copies_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "chip_images.h"

namespace {

namespace fs = std::filesystem;
using d2xx::eeprom::Image;

class CopiesFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root =
            fs::temp_directory_path() / ("copies-test-" + std::to_string(std::random_device{}()));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(root / "thermaport", error)) {
            files.push_back(entry.path());
        }
        return files;
    }

    fs::path root;
};

TEST_F(CopiesFolder, ACopyIsOneFileOfTheImagesBytesReadableOnlyByTheUser) {
    copies::CopiesInFolder store(root / "thermaport");
    const Image upgraded = testsupport::ControllerImage(0x6001);
    EXPECT_TRUE(store.kept().empty()) << "no folder yet: nothing kept";

    ASSERT_TRUE(store.keep(upgraded));
    ASSERT_TRUE(store.keep(upgraded)) << "the same image again";
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::file_size(files[0]), 128u);
    struct stat info {};
    ASSERT_EQ(stat(files[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(store.kept(), std::vector<Image>{upgraded});

    const Image other = testsupport::ControllerImage(0x6010);
    ASSERT_TRUE(store.keep(other));
    EXPECT_EQ(store.kept().size(), 2u);
    store.forget(upgraded);
    EXPECT_EQ(store.kept(), std::vector<Image>{other});
    store.forget(other);
    EXPECT_TRUE(Files().empty());
}

// A file cut short, one of another size, or one whose bytes were changed
// since it was named is no copy: it vouches for nothing.
TEST_F(CopiesFolder, DamagedOrForeignFilesAreNoCopies) {
    copies::CopiesInFolder store(root / "thermaport");
    const Image upgraded = testsupport::ControllerImage(0x6001);
    ASSERT_TRUE(store.keep(upgraded));
    const fs::path kept = Files().at(0);

    Image changed = upgraded;
    changed[0x40] ^= 0x01;
    std::ofstream(kept, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(changed.data()), 128);
    std::ofstream(root / "thermaport" / "upgrade-0000000000000000.bin") << "short";
    std::ofstream(root / "thermaport" / "notes.txt") << std::string(128, 'x');
    EXPECT_TRUE(store.kept().empty());
}

TEST_F(CopiesFolder, NoFolderKeepsNothing) {
    copies::CopiesInFolder store(std::nullopt);
    EXPECT_FALSE(store.keep(testsupport::ControllerImage(0x6001)));
    EXPECT_TRUE(store.kept().empty());
}

// The user's state folder, as the XDG base directories name it.
TEST(UserFolder, IsTheStateHomesThermaportFolder) {
    const std::string saved = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_STATE_HOME", "/var/tmp/state", 1);
    EXPECT_EQ(copies::UserFolder(), fs::path("/var/tmp/state/thermaport"));
    setenv("XDG_STATE_HOME", "relative/ignored", 1);
    setenv("HOME", "/home/lab", 1);
    EXPECT_EQ(copies::UserFolder(), fs::path("/home/lab/.local/state/thermaport"));
    unsetenv("XDG_STATE_HOME");
    unsetenv("HOME");
    EXPECT_EQ(copies::UserFolder(), std::nullopt);
    if (!saved.empty()) setenv("XDG_STATE_HOME", saved.c_str(), 1);
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
}

}  // namespace
