// thermaport-cli on the simulated bus: several controllers at once in mixed
// states, each command, each exit status, the JSON's shape, and --watch with
// controllers plugged in and pulled out while it runs.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "chip_images.h"
#include "cli_runner.h"
#include "controller_image.h"
#include "copies_folder.h"
#include "driver_core.h"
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
Image interrupted() { return testsupport::InterruptedImage(oldController()); }
Image otherDevice() { return sim::makeControllerImage({.productId = 0x6010}); }
// A controller as it enumerated, whatever its EEPROM holds now.
const sim::Enumeration kEnumeratedAsOld{"USB Temperature Controller", "Q1000001", 0x0403, 0xD4C0};

// The exact image an upgrade must leave: the old one with the new id and
// its checksum, nothing else.
Image upgradedFrom(const Image& image) { return testsupport::UpgradedImage(image); }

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
    void SetUp() override { sim::reset(); }
    void TearDown() override { sim::reset(); }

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
        sim::failRequests(b.stalls, sim::Request::Any, 0, sim::Fault::Stalled, true);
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
                      "EEPROM reads bad checksum: the EEPROM's contents cannot be trusted: its "
                      "checksum is wrong, and nothing vouches for what it should hold)\n  " +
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
    sim::failRequests(b.stalls, sim::Request::EepromWrite, 0, sim::Fault::Stalled, true);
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

// Another maker's FT232R whose wrong checksum word happens to be the one an
// upgrade of ours cut short would leave: it comes up as 0403:6001 like any
// FT232R with a bad checksum, and was once "finished" into 1234:6001.
TEST_F(SimCli, AnotherMakersDeviceWhoseBadChecksumLooksCutShortIsNeverWritten) {
    const Image acme = testsupport::AcmeSensorLookingCutShort();
    const sim::ChipId chip = sim::attach(acme);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"upgrade"}, std::vector<std::string>{"upgrade", "--all"},
          std::vector<std::string>{"upgrade", "--location", where(chip)}}) {
        const Outcome run = RunCli(args);
        SCOPED_TRACE(run.out + run.err);
        EXPECT_NE(run.exitStatus, cli::kExitOk);
        EXPECT_EQ(run.out.find("upgraded:"), std::string::npos);
        EXPECT_EQ(sim::wordsWritten(), 0u);
        EXPECT_EQ(sim::image(chip), acme);
    }
}

// Power lost while the checksum pair is programmed: nothing on the chip
// vouches for it any more. The copy the command line kept in the user's
// folder while it wrote does, and the next upgrade finishes from it; with
// the copy gone, the chip is refused and nothing is written.
TEST_F(SimCli, ATornChecksumIsFinishedFromTheCopyKeptAndOtherwiseRefused) {
    for (const bool copyKept : {true, false}) {
        SCOPED_TRACE(copyKept ? "the copy kept" : "the copy removed");
        sim::reset();
        ScratchFolder state;
        copies::CopiesInFolder store(state / "thermaport");
        d2xx::core::setWriteCopies(&store);
        const Image old = oldController();
        const sim::ChipId chip = sim::attach(old);
        // The writes: word 2 twice, 3, then 62 twice and 63, which commits
        // the checksum pair.
        sim::failRequests(chip, sim::Request::EepromWrite, 5, sim::Fault::Torn);

        const Outcome cut = RunCli({"upgrade"});
        EXPECT_EQ(cut.exitStatus, cli::kExitFailed) << cut.out << cut.err;
        EXPECT_EQ(store.kept().size(), 1u);
        const Image torn = sim::image(chip);
        EXPECT_EQ(eeprom::word(torn, 62), 0xFFFF);
        EXPECT_EQ(eeprom::word(torn, 63), 0xFFFF);
        if (!copyKept) std::filesystem::remove_all(state / "thermaport");
        sim::clearFaults(chip);
        sim::plugInAt(chip);

        const Outcome listed = RunCli({"list"});
        const Outcome next = RunCli({"upgrade"});
        if (copyKept) {
            EXPECT_NE(listed.out.find("interrupted: an upgrade was cut short where the chip cannot "
                                      "show it; the copy this computer kept"),
                      std::string::npos)
                << listed.out;
            EXPECT_EQ(next.exitStatus, cli::kExitOk) << next.out << next.err;
            EXPECT_EQ(sim::image(chip), upgradedFrom(old));
            EXPECT_TRUE(store.kept().empty()) << "forgotten once the read-back matched";
        } else {
            // Nothing shows it is a controller of ours: it is left out, and
            // said why.
            EXPECT_NE(listed.err.find("bad checksum: the EEPROM's contents cannot be trusted: its "
                                      "checksum is wrong, and nothing vouches for what it should "
                                      "hold"),
                      std::string::npos)
                << listed.err;
            EXPECT_NE(next.exitStatus, cli::kExitOk);
            EXPECT_EQ(sim::image(chip), torn) << "nothing written";
        }
        d2xx::core::setWriteCopies(nullptr);
    }
}

// A chip that cannot be upgraded word by word (busy after each commit, or
// reading a copy taken at power-up): the upgrade gives up, the chip is as
// it was read, and the line says so and what to do.
TEST_F(SimCli, AChipThatDoesNotConfirmItsWritesIsGivenUpAndTheLineSaysWhatToDo) {
    for (const auto model : {sim::ChipModel::BusyStalls, sim::ChipModel::ReadsPowerUpCopy}) {
        SCOPED_TRACE(sim::name(model));
        sim::reset();
        const Image old = oldController();
        const sim::ChipId chip = sim::attach(old);
        sim::setChipModel(chip, model);
        const Outcome run = RunCli({"upgrade"});
        EXPECT_EQ(run.exitStatus, cli::kExitFailed);
        EXPECT_NE(run.out.find("failed: FT_EE_Program - EEPROM write failed..."), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("the controller did not keep the writes and is as it was read; "
                               "nothing changed; unplug it, plug it back in and upgrade it again"),
                  std::string::npos)
            << run.out;
        sim::plugInAt(chip);  // what the cells hold shows once it powers up again
        EXPECT_EQ(sim::image(chip), old);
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
            sim::failRequests(third, sim::Request::EepromWrite, 0, sim::Fault::Stalled, true);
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
                sim::failRequests(chip, sim::Request::EepromRead, 10, sim::Fault::Stalled);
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
        {one, {"frobnicate", "--json"}, cli::kExitUsage, "", "unknown command 'frobnicate'"},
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
         "Cannot list the USB devices: FT_CreateDeviceInfoList - "},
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

// --- command-line conventions ----------------------------------------------

// What a script and a person expect of a command line the program refuses:
// the argument at fault named, an empty value refused rather than read as
// none, whatever is echoed back cut short and harmless to a terminal; and
// with --json one document that says the same.
TEST_F(SimCli, ARefusedCommandLineNamesTheArgumentAtFault) {
    const sim::ChipId chip = sim::attach(oldController());
    const std::string huge(100000, '7');
    struct Case {
        std::vector<std::string> args;
        std::string says;  // the first line on standard error begins so
    };
    const Case cases[] = {
        {{"--frobnicate"}, "thermaport-cli: unknown option --frobnicate"},
        {{"--frobnicate", "list"}, "thermaport-cli: unknown option --frobnicate"},
        {{"frobnicate"}, "thermaport-cli: unknown command 'frobnicate'"},
        {{"--all", "upgrade"},
         "thermaport-cli: --all goes after the command (an option of upgrade)"},
        {{"--location=1-1", "dump"},
         "thermaport-cli: --location goes after the command (an option of upgrade, dump)"},
        {{"list", "--version"},
         "thermaport-cli: --version goes before the command: thermaport-cli --version"},
        {{"upgrade", "--serial", ""}, "thermaport-cli: --serial was given an empty value"},
        {{"upgrade", "--location", ""}, "thermaport-cli: --location was given an empty value"},
        {{"dump", "-o", ""}, "thermaport-cli: --output was given an empty value"},
        {{"upgrade", "--all", "--log", ""}, "thermaport-cli: --log was given an empty value"},
        {{"upgrade", "--location", huge}, "thermaport-cli: not a location: '7777"},
        {{"upgrade", "--serial", huge}, "thermaport-cli: not a serial number: '7777"},
        {{"upgrade", "--location", "1-\x1b]0;title\a"},
         "thermaport-cli: not a location: '1-?]0;title?'"},
        {{"--" + huge}, "thermaport-cli: unknown option --7777"},
        {{"list", "--" + huge}, "thermaport-cli: The following argument was not expected: --7777"},
    };
    for (const auto& c : cases) {
        for (const bool json : {false, true}) {
            std::vector<std::string> args = c.args;
            if (json) args.push_back("--json");
            SCOPED_TRACE(c.says + (json ? " (--json)" : ""));
            const Outcome run = RunCli(args);
            EXPECT_EQ(run.exitStatus, cli::kExitUsage) << run.err;
            const std::string first = run.err.substr(0, run.err.find('\n'));
            EXPECT_EQ(first.rfind(c.says, 0), 0u) << first.substr(0, 200);
            EXPECT_LT(run.err.size(), 300u) << "echoed input is cut short";
            EXPECT_EQ(run.err.find_first_of("\x1b\a"), std::string::npos);
            if (json) {
                nlohmann::json doc;
                EXPECT_NO_THROW(doc = run.json()) << "one document: " << run.out.substr(0, 200);
                EXPECT_EQ(doc.value("error", ""), first.substr(std::strlen("thermaport-cli: ")));
                EXPECT_EQ(doc["exit_status"], cli::kExitUsage);
            } else {
                EXPECT_EQ(run.out, "");
            }
        }
    }
    EXPECT_EQ(sim::image(chip), oldController());
}

TEST_F(SimCli, JsonBeforeTheCommandIsTakenAsAfterIt) {
    const sim::ChipId chip = sim::attach(oldController());
    const Outcome list = RunCli({"--json", "list"});
    EXPECT_EQ(list.exitStatus, cli::kExitOk) << list.err;
    EXPECT_EQ(list.err.find("not expected"), std::string::npos) << list.err;
    const auto listed = list.json();
    clitest::ExpectDocumentShape(listed, "list");
    EXPECT_EQ(listed["controllers"].size(), 1u);

    const Outcome upgrade = RunCli({"--json", "upgrade", "--all"});
    EXPECT_EQ(upgrade.exitStatus, cli::kExitOk) << upgrade.err;
    const auto upgraded = upgrade.json();
    clitest::ExpectDocumentShape(upgraded, "upgrade");
    EXPECT_EQ(upgraded["summary"]["upgraded"], 1);
    EXPECT_EQ(sim::image(chip), upgradedFrom(oldController()));
}

// Each example --help gives is a command line the program takes, and does
// what it says on a bench of one controller.
TEST_F(SimCli, HelpGivesExamplesThatRun) {
    const Outcome help = RunCli({"--help"});
    const std::size_t examples = help.out.find("Examples:\n");
    ASSERT_NE(examples, std::string::npos) << help.out;
    std::vector<std::vector<std::string>> commands;
    std::istringstream lines(help.out.substr(examples));
    for (std::string line; std::getline(lines, line);) {
        const std::string start = "  thermaport-cli ";
        if (line.rfind(start, 0) != 0) continue;
        // The command, then two blanks or more before what it does.
        std::istringstream words(
            line.substr(start.size(), line.find("  ", start.size()) - start.size()));
        commands.emplace_back(std::istream_iterator<std::string>(words),
                              std::istream_iterator<std::string>());
    }
    ASSERT_GE(commands.size(), 5u) << help.out;

    const ScratchFolder folder;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder / "");
    const sim::ChipId chip = sim::attach(oldController());
    for (const auto& args : commands) {
        std::string line;
        for (const auto& arg : args) line += " " + arg;
        SCOPED_TRACE(line);
        const Outcome run = RunCli(args);
        EXPECT_EQ(run.exitStatus, cli::kExitOk) << run.err;
    }
    std::filesystem::current_path(before);
    EXPECT_EQ(sim::image(chip), upgradedFrom(oldController()));
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"batch.log", "controller.bin"}));
}

TEST_F(SimCli, DumpToADashWritesTheImageToStandardOutput) {
    const Image image = badChecksum();  // as the chip holds it
    const sim::ChipId chip = sim::attach(image);
    const ScratchFolder folder;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder / "");
    const Outcome run = RunCli({"dump", "--location", where(chip), "-o", "-"});
    const Outcome withJson = RunCli({"dump", "-o", "-", "--json"});
    std::filesystem::current_path(before);

    EXPECT_EQ(run.exitStatus, cli::kExitOk) << run.err;
    EXPECT_EQ(run.out, bytesOf(image));
    EXPECT_NE(run.err.find("to standard output"), std::string::npos) << run.err;
    EXPECT_TRUE(folder.Names().empty()) << "no file named -";
    // Both would go to standard output.
    EXPECT_EQ(withJson.exitStatus, cli::kExitUsage);
    EXPECT_EQ(withJson.json()["exit_status"], cli::kExitUsage);
    EXPECT_EQ(sim::wordsWritten(), 0u);
}

// POSIX file modes, owners, pipes and /proc; the Windows build has none of
// them.
#ifndef _WIN32
// A dump identifies a device: a new file is its owner's only, and a file
// replaced keeps who may read it, and whose it is where the program may
// keep that.
TEST_F(SimCli, DumpKeepsTheModeAndOwnerOfTheFileItReplacesAndMakesANewOnePrivate) {
    namespace fs = std::filesystem;
    const sim::ChipId chip = sim::attach(oldController());
    const mode_t umaskBefore = umask(022);
    struct Case {
        const char* name;
        std::optional<mode_t> existing;  // none: no file there yet
        mode_t expected;
    };
    const Case cases[] = {
        {"a new file", std::nullopt, 0600},
        {"an earlier private dump", 0600, 0600},
        {"a file the group may read", 0640, 0640},
        {"a file everyone may read and write", 0666, 0666},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder folder;
        const auto file = folder / "image.bin";
        if (c.existing) {
            std::ofstream(file) << "earlier dump";
            chmod(file.c_str(), *c.existing);
        }
        const Outcome run = RunCli({"dump", "--location", where(chip), "-o", file.string()});
        EXPECT_EQ(run.exitStatus, cli::kExitOk) << run.err;
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, c.expected);
        EXPECT_EQ(contents(file), bytesOf(oldController()));
    }
    umask(umaskBefore);

    // Another user's file, replaced by root, stays theirs.
    if (geteuid() != 0) {
        std::cout << "skipped here (not root): a file of another owner kept as theirs\n";
        return;
    }
    const ScratchFolder folder;
    const auto file = folder / "image.bin";
    std::ofstream(file) << "their dump";
    ASSERT_EQ(chown(file.c_str(), 4321, 4322), 0);
    const Outcome run = RunCli({"dump", "--location", where(chip), "-o", file.string()});
    EXPECT_EQ(run.exitStatus, cli::kExitOk) << run.err;
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 4321u);
    EXPECT_EQ(after.st_gid, 4322u);
}

// A pipe or a device named is written into, never replaced by a file; a
// folder that takes no new files is said to, not "No such file".
TEST_F(SimCli, DumpWritesIntoAPipeAndNamesWhyAFileCannotBeMade) {
    const sim::ChipId chip = sim::attach(oldController());
    const ScratchFolder folder;
    const auto fifo = folder / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const Outcome run = RunCli({"dump", "--location", where(chip), "-o", fifo.string()});
    EXPECT_EQ(run.exitStatus, cli::kExitOk) << run.err;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo)) << "the pipe is still a pipe";
    char bytes[256];
    const ssize_t got = read(reader, bytes, sizeof bytes);
    close(reader);
    EXPECT_EQ(std::string(bytes, got > 0 ? static_cast<std::size_t>(got) : 0),
              bytesOf(oldController()));

    const std::size_t reads = sim::requestCount(chip, sim::Request::EepromRead);
    const Outcome proc = RunCli({"dump", "--location", where(chip), "-o", "/proc/version"});
    EXPECT_EQ(proc.exitStatus, cli::kExitUsage);
    // Root may write in most folders, but /proc takes no new file; anyone
    // else is refused by its permissions.
    const std::string why = geteuid() == 0 ? "no file can be made in /proc" : "Permission denied";
    EXPECT_EQ(proc.err, "thermaport-cli: cannot write /proc/version: " + why + "\n");
    EXPECT_EQ(sim::requestCount(chip, sim::Request::EepromRead), reads)
        << "found out before the chip is read";
}
#endif  // _WIN32

// --- the batch log --------------------------------------------------------

std::vector<nlohmann::json> logLines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(contents(file));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return lines;
}

TEST_F(SimCli, TheBatchLogHasALineForEachControllerAsSoonAsItIsDone) {
    const sim::ChipId first = sim::attach(oldController());
    const sim::ChipId failing = sim::attach(oldController());
    sim::failRequests(failing, sim::Request::EepromWrite, 0, sim::Fault::Stalled, true);
    const sim::ChipId third = sim::attach(oldController());
    const ScratchFolder folder;
    const auto log = folder / "batch.log";
#ifndef _WIN32
    const mode_t umaskBefore = umask(022);
#endif

    // Each line is in the file before the next controller is read.
    std::map<std::string, std::size_t> linesWhenRead;
    clitest::RunOptions options;
    options.onProgress = [&](const std::string& shown) {
        if (shown.find("reading") == std::string::npos) return;
        const std::string place = shown.substr(0, shown.find(' '));
        if (!linesWhenRead.count(place)) linesWhenRead[place] = logLines(log).size();
    };
    const Outcome run = RunCli({"upgrade", "--all", "--log", log.string()}, options);
#ifndef _WIN32
    umask(umaskBefore);
    struct stat made {};
    ASSERT_EQ(stat(log.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0600u) << "it names controllers and places: its owner's";
#endif
    EXPECT_EQ(run.exitStatus, cli::kExitFailed) << run.err;
    EXPECT_EQ(linesWhenRead[where(first)], 0u);
    EXPECT_EQ(linesWhenRead[where(failing)], 1u);
    EXPECT_EQ(linesWhenRead[where(third)], 2u);

    const auto lines = logLines(log);
    ASSERT_EQ(lines.size(), 3u) << contents(log);
    for (const auto& line : lines) clitest::ExpectBatchLogLineShape(line);
    const std::pair<sim::ChipId, const char*> results[] = {
        {first, "upgraded"}, {failing, "failed"}, {third, "upgraded"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(lines[i].dump());
        EXPECT_EQ(lines[i]["location"], where(results[i].first));
        EXPECT_EQ(lines[i]["serial_number"], "Q1000001");
        EXPECT_EQ(lines[i]["before"], "old");
        EXPECT_EQ(lines[i]["result"], results[i].second);
    }
    EXPECT_EQ(lines[0]["after"], "upgraded");
    EXPECT_EQ(lines[1]["after"], "old") << "undone, as it was read";
    EXPECT_NE(lines[1]["reason"].get<std::string>().find("FT_EE_Program"), std::string::npos);

    // The next batch adds to it.
    const Outcome again = RunCli({"upgrade", "--all", "--log", log.string()});
    const auto all = logLines(log);
    ASSERT_EQ(all.size(), 6u) << contents(log);
    EXPECT_EQ(all[0], lines[0]);
    EXPECT_EQ(all[3]["result"], "not needed");
    EXPECT_EQ(all[3]["after"], "upgraded");
    EXPECT_EQ(all[4]["result"], "failed");
}

TEST_F(SimCli, ALogThatCannotBeWrittenStopsTheBatch) {
    const sim::ChipId first = sim::attach(oldController());
    const sim::ChipId second = sim::attach(oldController());
    // Not there: refused before any controller is touched.
    const Outcome missing = RunCli({"upgrade", "--all", "--log", "/nonexistent-folder/batch.log"});
    EXPECT_EQ(missing.exitStatus, cli::kExitUsage);
    // The system's words for it: "No such file or directory", or on Windows
    // "Path not found".
    EXPECT_EQ(missing.err.rfind(
                  "thermaport-cli: cannot write the log /nonexistent-folder/batch.log: ", 0),
              0u)
        << missing.err;
    EXPECT_EQ(sim::wordsWritten(), 0u);

    // A disk that fills up: the controller in hand is finished, and no other
    // is taken unrecorded.
    if (!std::filesystem::exists("/dev/full")) {
        std::cout << "skipped here (no /dev/full): a log that fills up\n";
        return;
    }
    const Outcome full = RunCli({"upgrade", "--all", "--log", "/dev/full"});
    EXPECT_EQ(full.exitStatus, cli::kExitFailed);
    EXPECT_NE(full.err.find("thermaport-cli: cannot write the log /dev/full: No space left on "
                            "device; stopped before the next controller"),
              std::string::npos)
        << full.err;
    EXPECT_EQ(full.err.find("Interrupted"), std::string::npos) << full.err;
    EXPECT_EQ(sim::image(first), upgradedFrom(oldController()));
    EXPECT_EQ(sim::image(second), oldController());
}

TEST_F(SimCli, WatchCountsAsItGoesRingsTheBellAndLogsEachController) {
    const ScratchFolder folder;
    const auto log = folder / "line.log";
    clitest::RunOptions options;
    options.watchScript = {
        [&](std::vector<DWORD>&) { sim::attach(oldController()); },
        [&](std::vector<DWORD>&) {
            const sim::ChipId stalls = sim::attach(oldController());
            sim::failRequests(stalls, sim::Request::EepromWrite, 0, sim::Fault::Stalled, true);
        },
        [&](std::vector<DWORD>&) { sim::attach(upgradedController()); },
    };
    const Outcome run = RunCli({"upgrade", "--watch", "--bell", "--log", log.string()}, options);
    EXPECT_EQ(run.exitStatus, cli::kExitFailed) << run.err;
    std::vector<std::string> counts;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) {
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
            counts.push_back(line);
        }
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"1 upgraded\a", "1 upgraded, 1 failed\a",
                                                "1 upgraded, 1 not needed, 1 failed\a"}))
        << run.err;
    const auto lines = logLines(log);
    ASSERT_EQ(lines.size(), 3u) << contents(log);
    EXPECT_EQ(lines[0]["result"], "upgraded");
    EXPECT_EQ(lines[1]["result"], "failed");
    EXPECT_EQ(lines[2]["result"], "not needed");

    // No bell unless asked for; --bell is for --watch.
    sim::reset();
    options.watchScript = {[&](std::vector<DWORD>&) { sim::attach(oldController()); }};
    const Outcome quiet = RunCli({"upgrade", "--watch"}, options);
    EXPECT_NE(quiet.err.find("\n1 upgraded\n"), std::string::npos) << quiet.err;
    EXPECT_EQ(quiet.err.find('\a'), std::string::npos);
    EXPECT_EQ(RunCli({"upgrade", "--all", "--bell"}).exitStatus, cli::kExitUsage);
}

// Output that cannot be written is a failure, whatever the command did: a
// script must not take a document it never got for done.
TEST_F(SimCli, OutputThatCannotBeWrittenIsAWriteError) {
    struct Refusing final : std::streambuf {
        int_type overflow(int_type) override { return traits_type::eof(); }
        std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
    };
    const sim::ChipId chip = sim::attach(oldController());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list"}, {"list", "--json"}, {"upgrade", "--json"}}) {
        std::string line;
        for (const auto& arg : args) line += " " + arg;
        SCOPED_TRACE(line);
        Refusing refusing;
        std::ostream out(&refusing);
        std::ostringstream err;
        cli::Console console{out, err};
        console.writeFailure = [] { return std::string("No space left on device"); };
        std::vector<std::string> argv{"thermaport-cli"};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(cli::Run(argv, console), cli::kExitWriteError);
        EXPECT_NE(err.str().find("thermaport-cli: write error: No space left on device\n"),
                  std::string::npos)
            << err.str();
    }
    EXPECT_EQ(sim::image(chip), upgradedFrom(oldController())) << "the upgrade itself was done";

    // Told nothing by the system, a failed stream still fails the run.
    Refusing refusing;
    std::ostream out(&refusing);
    std::ostringstream err;
    cli::Console console{out, err};
    EXPECT_EQ(cli::Run({"thermaport-cli", "list"}, console), cli::kExitWriteError);
    EXPECT_NE(err.str().find("thermaport-cli: write error: "), std::string::npos) << err.str();
}

}  // namespace
