// thermaport-cli on the simulated bus: several controllers at once in mixed
// states, each command, each exit status, the JSON's shape, and --watch with
// controllers plugged in and pulled out while it runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "chip_images.h"
#include "cli_runner.h"
#include "controller_image.h"
#include "ee_image.h"
#include "ee_program.h"
#include "json_shape.h"
#include "location_id.h"
#include "location_text.h"
#include "sim_bus.h"

namespace {

using clitest::Outcome;
using clitest::RunCli;
using d2xx::eeprom::Image;
namespace sim = d2xx::sim;
namespace eeprom = d2xx::eeprom;

Image oldController() { return sim::makeControllerImage(); }
Image upgradedController() { return sim::makeControllerImage({.productId = 0x6001}); }
Image badChecksum() {
    Image image = oldController();
    image[0x0A] ^= 0x10;
    return image;
}
// Cut short between the id pair and the checksum pair.
Image interrupted() {
    Image image = oldController();
    image[4] = 0x01;
    image[5] = 0x60;
    return image;
}
Image otherDevice() { return sim::makeControllerImage({.productId = 0x6010}); }
// A controller as it enumerated, whatever its EEPROM holds now.
const sim::Enumeration kEnumeratedAsOld{"USB Temperature Controller", "Q1000001", 0x0403, 0xD4C0};

// The exact image an upgrade must leave: the old one with the new id and
// its checksum, nothing else.
Image upgradedFrom(Image image) {
    image[4] = 0x01;
    image[5] = 0x60;
    eeprom::sealChecksum(image);
    return image;
}

std::string where(sim::ChipId chip) { return cli::LocationText(sim::location(chip)); }

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string bytesOf(const Image& image) { return std::string(image.begin(), image.end()); }

// A folder of the test's own, removed with all it holds afterwards.
class ScratchFolder {
public:
    ScratchFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("thermaport-cli-test-" + std::to_string(std::random_device{}()))) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // What the folder holds, by name (a link as itself, not what it names).
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

private:
    std::filesystem::path path_;
};

class SimCli : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        eeprom::setRetryPause(std::chrono::microseconds(0));
    }
    void TearDown() override {
        sim::reset();
        eeprom::setRetryPause(eeprom::kRetryPause);
    }

    // The mixed bench: one controller in every state (the bad one's EEPROM
    // went bad after it enumerated as a controller), one that stalls on
    // every request, and two devices that are no controllers: another kind
    // of FTDI chip, and an FT232R whose corrupt EEPROM makes it enumerate
    // with the chip's defaults and is no upgrade of ours cut short.
    struct Bench {
        sim::ChipId old, upgraded, bad, cut, stalls, other, corrupt;
    };
    Bench plugMixed() {
        Bench b{};
        b.old = sim::attach(oldController());
        b.upgraded = sim::attach(upgradedController());
        b.bad = sim::attach(badChecksum(), kEnumeratedAsOld);
        b.cut = sim::attach(interrupted());
        b.stalls = sim::attach(oldController());
        sim::failRequests(b.stalls, sim::Request::Any, 0, sim::Fault::Refused, true);
        b.other = sim::attach(otherDevice());
        b.corrupt = sim::attach(badChecksum());
        return b;
    }

    static std::map<std::string, nlohmann::json> byLocation(const nlohmann::json& controllers) {
        std::map<std::string, nlohmann::json> map;
        for (const auto& c : controllers) map[c["location"].get<std::string>()] = c;
        return map;
    }
};

TEST_F(SimCli, ListShowsEveryControllerWithItsStateAndLeavesOtherDevicesOut) {
    const Bench b = plugMixed();
    const Outcome text = RunCli({"list"});
    EXPECT_EQ(text.exitStatus, cli::kExitOk) << text.err;
    const auto lines = text.lines();
    ASSERT_EQ(lines.size(), 5u) << text.out;
    // In the driver's order: the old ids first.
    const std::pair<sim::ChipId, std::string> expected[] = {
        {b.old, "0403:d4c0  Q1000001  USB Temperature Controller  old"},
        {b.bad, "bad checksum: "},
        {b.stalls, "unreadable: FT_ReadEE - EEPROM read failed..."},
        {b.upgraded, "0403:6001  Q1000001  USB Temperature Controller  upgraded"},
        {b.cut, "0403:d4c0  Q1000001  USB Temperature Controller  interrupted: "},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(lines[i].rfind(where(expected[i].first), 0), 0u);
        EXPECT_NE(lines[i].find(expected[i].second), std::string::npos);
    }
    // The others apart, with no controller state: the corrupt FT232R was
    // read, to tell, and the other kind of chip was not.
    EXPECT_NE(
        text.err.find("2 other FTDI device(s) left out, not controllers:\n  " + where(b.corrupt) +
                      "  0403:6001  -  -  not a controller: no serial "
                      "number, and no upgrade of ours cut short (its "
                      "EEPROM reads bad checksum)\n  " +
                      where(b.other) +
                      "  0403:6010  Q1000001  USB Temperature Controller  "
                      "not a controller: its ids are 0x0403:0x6010\n"),
        std::string::npos)
        << text.err;
    EXPECT_EQ(sim::requestCount(b.other, sim::Request::Any), 0u);
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << "no colour off a terminal";

    const Outcome json = RunCli({"list", "--json"});
    EXPECT_EQ(json.exitStatus, cli::kExitOk);
    const auto doc = json.json();
    clitest::ExpectDocumentShape(doc, "list");
    auto found = byLocation(doc["controllers"]);
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[where(b.old)]["eeprom"]["state"], "old");
    EXPECT_EQ(found[where(b.old)]["eeprom"]["product_id"], 0xD4C0);
    EXPECT_EQ(found[where(b.old)]["location_id"], sim::location(b.old));
    EXPECT_EQ(found[where(b.upgraded)]["eeprom"]["state"], "upgraded");
    EXPECT_EQ(found[where(b.bad)]["eeprom"]["state"], "bad checksum");
    EXPECT_EQ(found[where(b.cut)]["eeprom"]["state"], "interrupted");
    EXPECT_EQ(found[where(b.cut)]["serial_number"], "") << "enumerates without its serial";
    EXPECT_EQ(found[where(b.cut)]["eeprom"]["serial_number"], "Q1000001");
    EXPECT_EQ(found[where(b.stalls)]["eeprom"]["state"], "unreadable");
    EXPECT_EQ(found[where(b.stalls)]["eeprom"]["product_id"], nullptr);
    EXPECT_EQ(sim::wordsWritten(), 0u);
}

TEST_F(SimCli, UpgradeAllTakesEachControllerInTurnAndAFailureStopsNothing) {
    const Bench b = plugMixed();
    // The stalling one stalls on writes only, so it is read well and fails
    // when written.
    sim::clearFaults(b.stalls);
    sim::failRequests(b.stalls, sim::Request::EepromWrite, 0, sim::Fault::Refused, true);
    std::map<sim::ChipId, Image> before;
    for (const sim::ChipId chip : {b.old, b.upgraded, b.bad, b.cut, b.stalls, b.other, b.corrupt}) {
        before[chip] = sim::image(chip);
    }

    const Outcome run = RunCli({"upgrade", "--all", "--json"});
    EXPECT_EQ(run.exitStatus, cli::kExitFailed) << run.err;
    const auto doc = run.json();
    clitest::ExpectDocumentShape(doc, "upgrade");
    auto results = byLocation(doc["controllers"]);
    ASSERT_EQ(results.size(), 5u) << "the other devices are no controllers: " << doc;
    EXPECT_EQ(results.count(where(b.corrupt)), 0u);
    EXPECT_EQ(results[where(b.old)]["result"], "upgraded");
    EXPECT_EQ(results[where(b.upgraded)]["result"], "not needed");
    EXPECT_EQ(results[where(b.bad)]["result"], "refused");
    EXPECT_EQ(results[where(b.cut)]["result"], "upgraded");
    EXPECT_EQ(results[where(b.stalls)]["result"], "failed");
    EXPECT_EQ(results[where(b.stalls)]["after"]["state"], "old") << "undone, as it was read";
    EXPECT_EQ(doc["summary"]["upgraded"], 2);
    EXPECT_EQ(doc["summary"]["not_needed"], 1);
    EXPECT_EQ(doc["summary"]["refused"], 1);
    EXPECT_EQ(doc["summary"]["failed"], 1);
    EXPECT_EQ(doc["exit_status"], cli::kExitFailed);

    // Each chip ends as read or exactly upgraded.
    EXPECT_EQ(sim::image(b.old), upgradedFrom(before[b.old]));
    EXPECT_EQ(sim::image(b.cut), upgradedFrom(before[b.old]));
    EXPECT_EQ(sim::image(b.upgraded), before[b.upgraded]);
    EXPECT_EQ(sim::image(b.bad), before[b.bad]);
    EXPECT_EQ(sim::image(b.stalls), before[b.stalls]);
    EXPECT_EQ(sim::image(b.other), before[b.other]);
    EXPECT_EQ(sim::image(b.corrupt), before[b.corrupt]);
    EXPECT_EQ(sim::requestCount(b.corrupt, sim::Request::EepromWrite), 0u);
    EXPECT_EQ(sim::requestCount(b.other, sim::Request::Any), 0u);
    EXPECT_EQ(sim::openHandleCount(), 0u) << "every handle closed";
}

// Each controller's line ends with what to do next, and whether anything
// was written.
TEST_F(SimCli, EachUpgradeLineSaysWhatToDoNext) {
    struct Case {
        const char* name;
        std::function<sim::ChipId()> plug;
        int exitStatus;
        std::string says;  // the controller's line, after its location and serial number
        bool written;
    };
    const Case cases[] = {
        {"upgraded", [] { return sim::attach(oldController()); }, cli::kExitOk,
         "upgraded: product id 0xd4c0 -> 0x6001; unplug it and plug it back in now", true},
        {"unplugged while written",
         [] {
             const sim::ChipId chip = sim::attach(oldController());
             sim::vanishAfterWrites(chip, 3);
             return chip;
         },
         cli::kExitFailed,
         "failed: FT_EE_Program - Device not found...; unplugged while written: plug it back in "
         "and upgrade it again to finish it",
         true},
        {"not let open",
         [] {
             const sim::ChipId chip = sim::attach(oldController());
             sim::refuseOpen(chip,
                             d2xx::Refusal{d2xx::Refusal::Cause::Denied, "LIBUSB_ERROR_ACCESS"});
             return chip;
         },
         cli::kExitFailed,
         "failed: Open_USB_Device_By_Location - Device not opened... (the system refused "
         "access); no permission (LIBUSB_ERROR_ACCESS); nothing read or written: install "
         "Thermaport's udev rule (60-thermaport.rules), then plug it in again",
         false},
        {"another maker's FTDI adapter, named by its place",
         [] { return sim::attach(testsupport::UnrelatedCableImage()); }, cli::kExitFailed,
         "refused: not a controller: its serial number is not the controllers'; nothing written",
         false},
        {"another kind of chip with the controllers' serial number",
         [] {
             return sim::attach(oldController(),
                                {"USB Temperature Controller", "Q1000001", 0x0403, 0xD4C0, 0x0400});
         },
         cli::kExitFailed, "refused: not a controller: not an FT232R; nothing written", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::reset();
        const sim::ChipId chip = c.plug();
        const Outcome run = RunCli({"upgrade", "--location", where(chip)});
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
        const auto lines = run.lines();
        ASSERT_EQ(lines.size(), 2u) << run.out;
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_EQ(sim::wordsWritten() > 0, c.written);
        if (!c.written) {
            EXPECT_EQ(sim::requestCount(chip, sim::Request::EepromRead), 0u) << "not even read";
        }
    }
}

TEST_F(SimCli, UpgradeTextSaysOneLinePerControllerThenASummary) {
    const sim::ChipId old = sim::attach(oldController());
    const sim::ChipId upgraded = sim::attach(upgradedController());
    const Outcome run = RunCli({"upgrade", "--all"});
    EXPECT_EQ(run.exitStatus, cli::kExitOk) << run.err;
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0].rfind(where(old), 0), 0u);
    EXPECT_NE(lines[0].find("Q1000001    upgraded: product id 0xd4c0 -> 0x6001"), std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1].rfind(where(upgraded), 0), 0u);
    EXPECT_NE(lines[1].find("not needed: already 0x6001"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "summary: 1 upgraded, 1 not needed, 0 refused, 0 failed");
    EXPECT_NE(run.err.find("Unplug each upgraded controller"), std::string::npos);
}

TEST_F(SimCli, DryRunReadsOnlyAndSaysWhatWouldHappen) {
    const Bench b = plugMixed();
    sim::clearFaults(b.stalls);
    std::map<sim::ChipId, Image> before;
    for (const sim::ChipId chip : {b.old, b.upgraded, b.bad, b.cut, b.stalls}) {
        before[chip] = sim::image(chip);
    }
    const Outcome run = RunCli({"upgrade", "--all", "--dry-run", "--json"});
    const auto doc = run.json();
    clitest::ExpectDocumentShape(doc, "upgrade");
    EXPECT_EQ(doc["dry_run"], true);
    auto results = byLocation(doc["controllers"]);
    EXPECT_EQ(results[where(b.old)]["result"], "would upgrade");
    EXPECT_EQ(results[where(b.cut)]["result"], "would upgrade");
    EXPECT_EQ(results[where(b.stalls)]["result"], "would upgrade");
    EXPECT_EQ(results[where(b.upgraded)]["result"], "not needed");
    EXPECT_EQ(results[where(b.bad)]["result"], "refused");
    EXPECT_EQ(run.exitStatus, cli::kExitFailed) << "the bad one is still refused";
    EXPECT_EQ(sim::wordsWritten(), 0u);
    EXPECT_EQ(sim::callCount(sim::Call::EE_Program), 0u);
    for (const auto& [chip, image] : before) EXPECT_EQ(sim::image(chip), image);
}

TEST_F(SimCli, EachExitStatus) {
    struct Case {
        const char* name;
        std::function<void()> plug;
        std::vector<std::string> args;
        int exitStatus;
        const char* says;  // on standard error, if anything
    };
    const auto one = [] { sim::attach(oldController()); };
    const auto two = [] {
        sim::attach(oldController());
        sim::attach(oldController());
    };
    const auto good = [] {
        sim::attach(oldController());
        sim::attach(upgradedController());
    };
    // Its EEPROM went bad after it enumerated as a controller.
    const auto bad = [] { sim::attach(badChecksum(), kEnumeratedAsOld); };
    // Corrupt from the start, it enumerates with the chip's defaults: no
    // controller, as far as anything can tell.
    const auto corrupt = [] { sim::attach(badChecksum()); };
    const auto nothing = [] {};
    const auto otherOnly = [] { sim::attach(otherDevice()); };
    const std::string unwritable = "/nonexistent-folder/image.bin";
    // A place where nothing is plugged in, as this build shows places.
    const std::string nowhere = cli::LocationText(d2xx::location::encode({9, {9}}));
    const std::string noDevice = "no device at " + nowhere + "; devices are at " +
                                 cli::LocationText(d2xx::location::encode({1, {1}}));
    const Case cases[] = {
        {"list, nothing plugged in", nothing, {"list"}, cli::kExitNoneFound, "No controller found"},
        {"list, only another device", otherOnly, {"list"}, cli::kExitNoneFound, "No controller"},
        {"upgrade the only one", one, {"upgrade"}, cli::kExitOk, nullptr},
        {"upgrade, several and none chosen",
         two,
         {"upgrade"},
         cli::kExitUsage,
         "2 controllers found; choose one with --location (or all of them with --all)"},
        {"upgrade --all, all good", good, {"upgrade", "--all"}, cli::kExitOk, nullptr},
        {"upgrade --all, one refused", bad, {"upgrade", "--all"}, cli::kExitFailed, nullptr},
        {"upgrade --all, only a corrupt FT232R",
         corrupt,
         {"upgrade", "--all"},
         cli::kExitNoneFound,
         "1 other FTDI device(s) left alone: not controllers"},
        {"dump, only a corrupt FT232R",
         corrupt,
         {"dump", "--json"},
         cli::kExitNoneFound,
         "No controller found"},
        {"upgrade, none", nothing, {"upgrade"}, cli::kExitNoneFound, "No controller found"},
        {"upgrade --all, none", otherOnly, {"upgrade", "--all"}, cli::kExitNoneFound, nullptr},
        {"upgrade an unknown location",
         one,
         {"upgrade", "--location", nowhere},
         cli::kExitUsage,
         noDevice.c_str()},
        {"upgrade a malformed location",
         one,
         {"upgrade", "--location", "usb1"},
         cli::kExitUsage,
         "not a location: 'usb1'"},
        {"upgrade a malformed serial",
         one,
         {"upgrade", "--serial", "Q1 00"},
         cli::kExitUsage,
         "not a serial number"},
        {"upgrade an unknown serial",
         one,
         {"upgrade", "--serial", "Q7777777"},
         cli::kExitNoneFound,
         "No controller with serial number Q7777777"},
        {"two selectors",
         one,
         {"upgrade", "--all", "--location", "1-1"},
         cli::kExitUsage,
         "excludes"},
        {"an unknown option", one, {"list", "--colour"}, cli::kExitUsage, "--colour"},
        {"no command", one, {}, cli::kExitUsage, "A subcommand is required"},
        {"dump to an unwritable path",
         one,
         {"dump", "-o", unwritable},
         cli::kExitUsage,
         "cannot write /nonexistent-folder/image.bin"},
        {"dump without a file", one, {"dump"}, cli::kExitUsage, "dump needs -o FILE"},
        {"dump another kind of chip, named by its place",
         otherOnly,
         {"dump", "--location", cli::LocationText(d2xx::location::encode({1, {1}})), "--json"},
         cli::kExitFailed,
         "not a controller: its ids are 0x0403:0x6010; nothing read"},
        {"help", one, {"--help"}, cli::kExitOk, nullptr},
        {"version", one, {"--version"}, cli::kExitOk, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::reset();
        c.plug();
        std::ostringstream out, err;
        cli::Console console{out, err};
        std::vector<std::string> argv{"thermaport-cli"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(cli::Run(argv, console), c.exitStatus) << err.str();
        if (c.says != nullptr) {
            EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        }
        if (c.exitStatus == cli::kExitUsage) {
            EXPECT_EQ(sim::wordsWritten(), 0u);
        }
        if (c.plug.target_type() == typeid(otherOnly)) {
            EXPECT_EQ(sim::requestCount(0, sim::Request::Any), 0u) << "another kind of chip";
        }
    }
}

TEST_F(SimCli, HelpAndVersionGoToStandardOutput) {
    const Outcome help = RunCli({"--help"});
    EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("upgrade"), std::string::npos);
    const Outcome version = RunCli({"--version"});
    EXPECT_EQ(version.out, "thermaport-cli " THERMAPORT_VERSION "\n");
}

TEST_F(SimCli, ChoosesByLocationOrSerialAmongControllersWithOneSerial) {
    const sim::ChipId first = sim::attach(oldController());
    const sim::ChipId second = sim::attach(oldController());
    sim::plugInAt(second, d2xx::location::encode({3, {1, 4}}));
    const Outcome run = RunCli({"upgrade", "--location", where(second)});
    EXPECT_EQ(run.exitStatus, cli::kExitOk) << run.err;
    EXPECT_EQ(eeprom::word(sim::image(second), 2), 0x6001);
    EXPECT_EQ(eeprom::word(sim::image(first), 2), 0xD4C0);

    // The same serial number on both: --serial is not enough to choose.
    const Outcome bySerial = RunCli({"upgrade", "--serial", "Q1000001", "--json"});
    EXPECT_EQ(bySerial.exitStatus, cli::kExitUsage);
    const auto doc = bySerial.json();
    clitest::ExpectDocumentShape(doc, "upgrade");
    EXPECT_EQ(doc["controllers"].size(), 2u);
    EXPECT_EQ(eeprom::word(sim::image(first), 2), 0xD4C0);
}

TEST_F(SimCli, CtrlCFinishesTheControllerBeingWrittenThenStops) {
    std::vector<sim::ChipId> chips;
    for (int i = 0; i < 3; ++i) chips.push_back(sim::attach(oldController()));
    const Image old = oldController();
    // Ctrl-C arrives while the first controller is being written.
    clitest::RunOptions options;
    options.interrupted = [] { return sim::wordsWritten() > 0; };
    const Outcome run = RunCli({"upgrade", "--all", "--json"}, options);
    EXPECT_EQ(run.exitStatus, cli::kExitFailed);
    const auto doc = run.json();
    clitest::ExpectDocumentShape(doc, "upgrade");
    EXPECT_EQ(doc["summary"]["upgraded"], 1);
    EXPECT_EQ(doc["summary"]["not_touched"], 2);
    EXPECT_EQ(sim::image(chips[0]), upgradedFrom(old)) << "finished, not cut short";
    EXPECT_EQ(sim::image(chips[1]), old);
    EXPECT_EQ(sim::image(chips[2]), old);
}

TEST_F(SimCli, WatchUpgradesEachControllerOnceWhileItStaysPluggedIn) {
    const sim::ChipId first = sim::attach(upgradedController());  // already there at start
    sim::ChipId second = -1;
    sim::ChipId third = -1;
    std::size_t writesToSecond = 0;
    clitest::RunOptions options;
    options.watchScript = {
        // Nothing changes: nothing is touched again.
        [&](std::vector<DWORD>&) {},
        // Plug in an old controller.
        [&](std::vector<DWORD>&) { second = sim::attach(oldController()); },
        // It stays plugged in for a while.
        [&](std::vector<DWORD>&) {
            writesToSecond = sim::requestCount(second, sim::Request::EepromWrite);
        },
        [&](std::vector<DWORD>&) {},
        // Pull it out; plug in a stalling one at another place.
        [&](std::vector<DWORD>&) {
            sim::detach(second);
            third = sim::attach(oldController());
            sim::failRequests(third, sim::Request::EepromWrite, 0, sim::Fault::Refused, true);
        },
        // Plug the upgraded one back in where it was: seen afresh.
        [&](std::vector<DWORD>&) { sim::plugInAt(second); },
    };
    const Outcome run = RunCli({"upgrade", "--watch"}, options);
    EXPECT_EQ(run.exitStatus, cli::kExitFailed) << "the stalling one failed";
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_EQ(lines[0].rfind(where(first), 0), 0u);
    EXPECT_NE(lines[0].find("not needed"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind(where(second), 0), 0u);
    EXPECT_NE(lines[1].find("upgraded"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind(where(third), 0), 0u);
    EXPECT_NE(lines[2].find("failed"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3].rfind(where(second), 0), 0u);
    EXPECT_NE(lines[3].find("not needed"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[4], "summary: 1 upgraded, 2 not needed, 0 refused, 1 failed");
    EXPECT_GT(writesToSecond, 0u);
    EXPECT_EQ(sim::requestCount(second, sim::Request::EepromWrite), writesToSecond)
        << "nothing written to the second controller after its upgrade";
    EXPECT_EQ(sim::image(second), upgradedFrom(oldController()));
    EXPECT_EQ(sim::image(third), oldController());
}

TEST_F(SimCli, WatchJsonIsOneDocumentPerLine) {
    clitest::RunOptions options;
    options.watchScript = {
        [&](std::vector<DWORD>&) { sim::attach(oldController()); },
        [&](std::vector<DWORD>&) { sim::attach(badChecksum(), kEnumeratedAsOld); }};
    const Outcome run = RunCli({"upgrade", "--watch", "--json"}, options);
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 2u) << run.out;
    for (const auto& line : lines) clitest::ExpectUpgradeEntryShape(nlohmann::json::parse(line));
    EXPECT_EQ(nlohmann::json::parse(lines[0])["result"], "upgraded");
    EXPECT_EQ(nlohmann::json::parse(lines[1])["result"], "refused");
}

// Polling, as on Windows, the watcher cannot see a controller leave between
// two looks at the bus. A controller swapped in where one was finished,
// while another is upgraded or between two looks, is still taken; one that
// stays plugged in is never written or reported again.
TEST_F(SimCli, WatchByPollingTakesAControllerSwappedInWhereOneWasFinished) {
    const sim::ChipId first = sim::attach(oldController());
    const DWORD firstPlace = sim::location(first);
    sim::ChipId second = -1, third = -1, fourth = -1;
    std::map<sim::ChipId, std::size_t> writesOnce;
    const auto countWrites = [&](sim::ChipId chip) {
        writesOnce[chip] = sim::requestCount(chip, sim::Request::EepromWrite);
    };
    // Pull the controller at `place` out and plug `image` in there at once.
    const auto swapAt = [](DWORD place, sim::ChipId out, const Image& image) {
        sim::detach(out);
        const sim::ChipId in = sim::attach(image);
        sim::detach(in);
        sim::plugInAt(in, place);
        return in;
    };
    clitest::RunOptions options;
    options.onProgress = [&](const std::string& shown) {
        // While the second is written, the first, upgraded, is swapped for
        // an old one.
        if (third == -1 && second != -1 && shown.rfind(where(second), 0) == 0 &&
            shown.find("writing") != std::string::npos) {
            third = swapAt(firstPlace, first, oldController());
        }
    };
    options.watchScript = {
        [&](std::vector<DWORD>&) { second = sim::attach(oldController()); },
        [&](std::vector<DWORD>&) { countWrites(second); },
        // Between two looks, the second, upgraded, is swapped for one whose
        // upgrade was cut short: the same product id, another checksum.
        [&](std::vector<DWORD>&) {
            countWrites(third);
            fourth = swapAt(sim::location(second), second, interrupted());
        },
        [&](std::vector<DWORD>&) { countWrites(fourth); },
        [&](std::vector<DWORD>&) {},
    };
    const Outcome run = RunCli({"upgrade", "--watch"}, options);
    EXPECT_EQ(run.exitStatus, cli::kExitOk) << run.err;
    ASSERT_NE(third, -1) << "the swap was made";
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_EQ(lines[0].rfind(where(first) + " ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind(where(second) + " ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind(where(third) + " ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("upgraded: product id 0xd4c0 -> 0x6001"), std::string::npos);
    EXPECT_EQ(lines[3].rfind(where(fourth) + " ", 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find("upgraded: finished an upgrade that was cut short"), std::string::npos);
    EXPECT_EQ(lines[4], "summary: 4 upgraded, 0 not needed, 0 refused, 0 failed");
    for (const sim::ChipId chip : {first, second, third, fourth}) {
        EXPECT_EQ(sim::image(chip), upgradedFrom(oldController())) << "chip " << chip;
    }
    // Each written once, though the third and fourth stayed plugged in for
    // several looks.
    for (const sim::ChipId chip : {second, third, fourth}) {
        EXPECT_GT(writesOnce[chip], 0u) << "chip " << chip;
        EXPECT_EQ(sim::requestCount(chip, sim::Request::EepromWrite), writesOnce[chip])
            << "chip " << chip;
    }
}

TEST_F(SimCli, DumpSavesTheImageAsTheChipHoldsItEvenWhenCorrupt) {
    // Corrupt, it is no controller as far as anything can tell; named by
    // its place, it is read all the same.
    const Image image = badChecksum();
    const sim::ChipId chip = sim::attach(image);
    const auto path = std::filesystem::temp_directory_path() / "thermaport-cli-dump-test.bin";
    std::filesystem::remove(path);
    const Outcome run = RunCli({"dump", "--location", where(chip), "-o", path.string(), "--json"});
    EXPECT_EQ(run.exitStatus, cli::kExitOk) << run.err;
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_EQ(bytes.size(), 128u);
    EXPECT_EQ(std::memcmp(bytes.data(), image.data(), 128), 0);
    const auto doc = run.json();
    clitest::ExpectDocumentShape(doc, "dump");
    EXPECT_EQ(doc["controller"]["eeprom"]["state"], "bad checksum");
    EXPECT_EQ(doc["fields"], nullptr) << "a corrupt image has no fields to trust";
    std::string hex;
    for (const auto byte : image) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    EXPECT_EQ(doc["image"], hex);
    std::filesystem::remove(path);
    EXPECT_EQ(sim::wordsWritten(), 0u);
}

TEST_F(SimCli, AFailedDumpLeavesTheFileItWouldHaveReplaced) {
    const sim::ChipId chip = sim::attach(oldController());
    sim::failRequests(chip, sim::Request::EepromRead, 40, sim::Fault::Unplug);
    // A dump from an earlier visit is already there: a failed one keeps it.
    const ScratchFolder folder;
    const auto path = folder / "image.bin";
    std::ofstream(path) << "earlier dump";
    const Outcome run = RunCli({"dump", "--location", where(chip), "-o", path.string()});
    EXPECT_EQ(run.exitStatus, cli::kExitFailed);
    EXPECT_NE(run.err.find("FT_ReadEE - Device not found..."), std::string::npos) << run.err;
    EXPECT_EQ(contents(path), "earlier dump");
    EXPECT_EQ(folder.Names(), std::set<std::string>{"image.bin"}) << "nothing left behind";
}

// What a user already has beside or at the file named, and what may change
// there while the chip is read: the dump replaces the file named whole, or
// fails with exit status 2 and leaves everything as it was.
TEST_F(SimCli, DumpReplacesOnlyTheFileItNamesAndNeverWritesThroughALink) {
    using Names = std::set<std::string>;
    const auto write = [](const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    };
    // False where this host cannot make links.
    const auto link = [](const std::string& target, const std::filesystem::path& at) {
        std::error_code error;
        std::filesystem::create_symlink(target, at, error);
        return !error;
    };
    struct Case {
        const char* name;
        std::function<bool(const ScratchFolder&)> before;  // false: cannot be set up here
        std::function<void(const ScratchFolder&)> whileRead;
        int exitStatus;
        Names after;
        std::function<void(const ScratchFolder&)> check;
    };
    const auto nothing = [](const ScratchFolder&) { return true; };
    std::error_code ignored;
    const Case cases[] = {
        {"a new file", nothing, nullptr, cli::kExitOk, Names{"image.bin"}, nullptr},
        {"an earlier dump is replaced",
         [&](const ScratchFolder& f) {
             write(f / "image.bin", "earlier dump");
             return true;
         },
         nullptr, cli::kExitOk, Names{"image.bin"}, nullptr},
        {"the user's own image.bin.part is left alone",
         [&](const ScratchFolder& f) {
             write(f / "image.bin.part", "mine");
             return true;
         },
         nullptr, cli::kExitOk, Names{"image.bin", "image.bin.part"},
         [&](const ScratchFolder& f) { EXPECT_EQ(contents(f / "image.bin.part"), "mine"); }},
        {"image.bin.part a link to another file: never written through",
         [&](const ScratchFolder& f) {
             write(f / "victim.txt", "victim");
             return link("victim.txt", f / "image.bin.part");
         },
         nullptr, cli::kExitOk, Names{"image.bin", "image.bin.part", "victim.txt"},
         [&](const ScratchFolder& f) {
             EXPECT_EQ(contents(f / "victim.txt"), "victim");
             EXPECT_TRUE(std::filesystem::is_symlink(f / "image.bin.part"));
             EXPECT_EQ(std::filesystem::read_symlink(f / "image.bin.part", ignored), "victim.txt");
         }},
        {"image.bin a link to another file: the link is replaced, the file it names kept",
         [&](const ScratchFolder& f) {
             write(f / "victim.txt", "victim");
             return link("victim.txt", f / "image.bin");
         },
         nullptr, cli::kExitOk, Names{"image.bin", "victim.txt"},
         [&](const ScratchFolder& f) { EXPECT_EQ(contents(f / "victim.txt"), "victim"); }},
        {"image.bin an empty folder",
         [&](const ScratchFolder& f) { return std::filesystem::create_directory(f / "image.bin"); },
         nullptr, cli::kExitUsage, Names{"image.bin"},
         [&](const ScratchFolder& f) {
             EXPECT_TRUE(std::filesystem::is_directory(f / "image.bin"));
             EXPECT_TRUE(std::filesystem::is_empty(f / "image.bin", ignored));
         }},
        {"the rename fails: image.bin becomes an empty folder while the chip is read", nothing,
         [&](const ScratchFolder& f) { std::filesystem::create_directory(f / "image.bin"); },
         cli::kExitUsage, Names{"image.bin"},
         [&](const ScratchFolder& f) {
             EXPECT_TRUE(std::filesystem::is_directory(f / "image.bin"));
             EXPECT_TRUE(std::filesystem::is_empty(f / "image.bin", ignored));
         }},
        {"the rename fails: image.bin becomes a folder of files while the chip is read", nothing,
         [&](const ScratchFolder& f) {
             std::filesystem::create_directory(f / "image.bin");
             write(f / "image.bin" / "kept.txt", "kept");
         },
         cli::kExitUsage, Names{"image.bin"},
         [&](const ScratchFolder& f) {
             EXPECT_EQ(contents(f / "image.bin" / "kept.txt"), "kept");
         }},
    };
    for (const auto& c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (json ? ", with --json" : ""));
            sim::reset();
            const Image image = badChecksum();  // saved as the chip holds it
            const sim::ChipId chip = sim::attach(image);
            const ScratchFolder folder;
            if (!c.before(folder)) {
                std::cout << "skipped here (no links): " << c.name << '\n';
                break;
            }
            const Names before = folder.Names();
            const std::string file = (folder / "image.bin").string();
            std::vector<std::string> args{"dump", "--location", where(chip), "-o", file};
            if (json) args.push_back("--json");

            clitest::RunOptions options;
            std::atomic<bool> changed = false;
            std::thread changer;
            if (c.whileRead && !json) {
                options.onProgress = [&](const std::string& shown) {
                    if (!changed && shown.find("reading") != std::string::npos) {
                        changed = true;
                        c.whileRead(folder);
                    }
                };
            } else if (c.whileRead) {
                // No progress is shown with --json: the read is held up by a
                // refused request and the pause before it is sent again, and
                // the change is made once the temporary file is there.
                sim::failRequests(chip, sim::Request::EepromRead, 10, sim::Fault::Refused);
                eeprom::setRetryPause(std::chrono::seconds(1));
                changer = std::thread([&] {
                    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                    while (folder.Names() == before && std::chrono::steady_clock::now() < giveUp) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    c.whileRead(folder);
                    changed = true;
                });
            }
            const Outcome run = RunCli(args, options);
            if (changer.joinable()) changer.join();
            eeprom::setRetryPause(std::chrono::microseconds(0));
            if (c.whileRead) {
                EXPECT_TRUE(changed) << "changed while the chip was read";
            }

            EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
            EXPECT_EQ(folder.Names(), c.after);
            if (c.exitStatus == cli::kExitOk) {
                EXPECT_FALSE(std::filesystem::is_symlink(file));
                EXPECT_EQ(contents(file), bytesOf(image));
            } else {
                EXPECT_NE(run.err.find("annot write " + file), std::string::npos) << run.err;
            }
            if (c.exitStatus != cli::kExitOk && !c.whileRead) {
                EXPECT_EQ(sim::requestCount(chip, sim::Request::EepromRead), 0u)
                    << "found out before the chip is read";
            }
            if (c.check) c.check(folder);
            if (!json) continue;
            nlohmann::json doc;
            EXPECT_NO_THROW(doc = run.json()) << "one document: " << run.out;
            clitest::ExpectDocumentShape(doc, "dump");
            EXPECT_EQ(doc["exit_status"], c.exitStatus);
            if (c.exitStatus == cli::kExitOk) {
                EXPECT_EQ(doc["file"], file);
            } else {
                EXPECT_EQ(doc.value("error", "").find("annot write " + file), 1u) << doc;
            }
        }
    }
}

// With --json every way the program can end prints exactly one document,
// of the shape the manual page gives, with the exit status and what went
// wrong; the words go to standard error as without --json.
TEST_F(SimCli, EveryFailureWithJsonPrintsOneDocument) {
    const auto one = [] { sim::attach(oldController()); };
    const auto two = [] {
        sim::attach(oldController());
        sim::attach(oldController());
    };
    const auto listingFails = [] {
        sim::attach(oldController());
        sim::failNext(sim::Call::CreateDeviceInfoList, FT_IO_ERROR);
    };
    const auto readFails = [] {
        const sim::ChipId chip = sim::attach(oldController());
        sim::failRequests(chip, sim::Request::EepromRead, 40, sim::Fault::Unplug);
    };
    const std::string first = cli::LocationText(d2xx::location::encode({1, {1}}));
    const std::string nowhere = cli::LocationText(d2xx::location::encode({9, {9}}));
    struct Case {
        std::function<void()> plug;
        std::vector<std::string> args;
        int exitStatus;
        const char* command;  // "": the command line names none
        std::string error;    // begins the document's error
        std::size_t controllers = 0;
    };
    const Case cases[] = {
        // Command lines the parser refuses.
        {one, {"list", "--json", "--colour"}, cli::kExitUsage, "list", "The following argument"},
        {one,
         {"upgrade", "--all", "--location", first, "--json"},
         cli::kExitUsage,
         "upgrade",
         "--location excludes --all"},
        {one, {"dump", "--json", "--location"}, cli::kExitUsage, "dump", "--location"},
        {one, {"--json"}, cli::kExitUsage, "", "A subcommand is required"},
        {one, {"frobnicate", "--json"}, cli::kExitUsage, "", "A subcommand is required"},
        // Options the program refuses.
        {one,
         {"upgrade", "--serial", "Q1 00", "--json"},
         cli::kExitUsage,
         "upgrade",
         "not a serial number: 'Q1 00'"},
        {one,
         {"upgrade", "--location", "usb1", "--json"},
         cli::kExitUsage,
         "upgrade",
         "not a location: 'usb1'"},
        {one,
         {"dump", "--location", "usb1", "--json"},
         cli::kExitUsage,
         "dump",
         "not a location: 'usb1'"},
        {one,
         {"upgrade", "--location", nowhere, "--json"},
         cli::kExitUsage,
         "upgrade",
         "no device at " + nowhere},
        {one,
         {"dump", "--location", nowhere, "--json"},
         cli::kExitUsage,
         "dump",
         "no device at " + nowhere},
        {one,
         {"dump", "-o", "/nonexistent-folder/image.bin", "--json"},
         cli::kExitUsage,
         "dump",
         "cannot write /nonexistent-folder/image.bin"},
        {two, {"upgrade", "--json"}, cli::kExitUsage, "upgrade", "several controllers found", 2},
        {two, {"dump", "--json"}, cli::kExitUsage, "dump", "several controllers found", 2},
        {[] {},
         {"upgrade", "--json"},
         cli::kExitNoneFound,
         "upgrade",
         "No controller found; nothing written; plug the controller straight in."},
        {[] {},
         {"dump", "--json"},
         cli::kExitNoneFound,
         "dump",
         "No controller found; nothing written; plug the controller straight in."},
        // The driver fails.
        {listingFails,
         {"list", "--json"},
         cli::kExitFailed,
         "list",
         "Cannot list the USB devices: FT_ListDevices - "},
        {listingFails,
         {"upgrade", "--json"},
         cli::kExitFailed,
         "upgrade",
         "Cannot list the USB devices: "},
        {listingFails,
         {"upgrade", "--all", "--json"},
         cli::kExitFailed,
         "upgrade",
         "Cannot list the USB devices: "},
        {listingFails,
         {"upgrade", "--location", first, "--json"},
         cli::kExitFailed,
         "upgrade",
         "Cannot list the USB devices: "},
        {listingFails,
         {"dump", "--json"},
         cli::kExitFailed,
         "dump",
         "Cannot list the USB devices: "},
        {readFails,
         {"dump", "--location", first, "--json"},
         cli::kExitFailed,
         "dump",
         first + ": failed: FT_ReadEE - Device not found...",
         1},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& arg : c.args) line += " " + arg;
        SCOPED_TRACE(line);
        sim::reset();
        c.plug();
        std::ostringstream out, err;
        cli::Console console{out, err};
        std::vector<std::string> argv{"thermaport-cli"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(cli::Run(argv, console), c.exitStatus) << err.str();
        nlohmann::json doc;
        EXPECT_NO_THROW(doc = nlohmann::json::parse(out.str())) << "one document: " << out.str();
        clitest::ExpectDocumentShape(doc, c.command);
        EXPECT_EQ(doc["exit_status"], c.exitStatus);
        const std::string error = doc.is_object() ? doc.value("error", "") : "";
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(doc["controllers"].size(), c.controllers) << doc;
        EXPECT_FALSE(err.str().empty()) << "said on standard error as well";
        EXPECT_EQ(sim::wordsWritten(), 0u);
    }
}

TEST_F(SimCli, ColourAndProgressOnlyOnATerminal) {
    sim::attach(oldController());
    clitest::RunOptions terminal;
    terminal.terminal = true;
    const Outcome onTerminal = RunCli({"upgrade"}, terminal);
    EXPECT_NE(onTerminal.out.find("\x1b[32mupgraded\x1b[0m"), std::string::npos) << onTerminal.out;
    EXPECT_NE(onTerminal.err.find("reading [########################] 64/64"), std::string::npos);
    EXPECT_NE(onTerminal.err.find("writing and verifying"), std::string::npos);

    sim::reset();
    sim::attach(oldController());
    const Outcome piped = RunCli({"upgrade"});
    EXPECT_EQ(piped.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(piped.err.find('\r'), std::string::npos);
}

}  // namespace
