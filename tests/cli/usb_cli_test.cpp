// thermaport-cli on real libusb and the USB backend, against emulated
// FT232R chips (umockdev): several controllers at once in mixed states,
// --dry-run, exit statuses, the JSON's shape, and --watch on libusb's
// hotplug events with controllers plugged in and pulled out while it runs.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <map>

#include "D2XXUnitnew.h"
#include "UpgradeController.h"
#include "chip_images.h"
#include "cli_runner.h"
#include "controller_image.h"
#include "ee_program.h"
#include "json_shape.h"
#include "location_id.h"
#include "location_text.h"
#include "recording_ui.h"
#include "usb_testbed.h"

namespace {

using clitest::Outcome;
using clitest::RunCli;
using d2xx::eeprom::Image;
using usbemu::Ft232rChip;
namespace eeprom = d2xx::eeprom;

Image oldController() { return d2xx::sim::makeControllerImage(); }
Image upgradedController() { return d2xx::sim::makeControllerImage({.productId = 0x6001}); }
Image badChecksum() {
    Image image = oldController();
    image[0x0A] ^= 0x10;
    return image;
}
Image interrupted() { return testsupport::InterruptedImage(oldController()); }
Image upgradedFrom(const Image& image) { return testsupport::UpgradedImage(image); }

// The emulated bus puts a device at its root hub's port numbered as its
// address.
std::string at(int bus, int address) {
    return cli::LocationText(d2xx::location::encode({bus, {address}}));
}

class UsbCli : public ::testing::Test {
protected:
    void SetUp() override { bus = std::make_unique<usbemu::UsbTestbed>(); }
    void TearDown() override { bus.reset(); }

    struct Bench {
        Ft232rChip *old, *upgraded, *bad, *cut, *stalls, *corrupt;
    };
    // One controller in every state (the bad one's EEPROM went bad after it
    // enumerated as a controller), one that stalls, an FTDI chip of another
    // kind, another maker's device, and an FT232R whose corrupt EEPROM makes
    // it enumerate with the chip's defaults: no controller as far as
    // anything can tell.
    Bench plugMixed() {
        Bench b{};
        b.old = &bus->plug(oldController(), 1, 2);
        b.upgraded = &bus->plug(upgradedController(), 1, 3);
        usbemu::Identity asOld;
        asOld.productId = 0xD4C0;
        asOld.manufacturer = u"Quorvex";
        asOld.product = u"USB Temperature Controller";
        asOld.serialNumber = u"Q1000001";
        b.bad = &bus->plug(badChecksum(), 1, 4, asOld);
        b.cut = &bus->plug(interrupted(), 1, 5);
        b.stalls = &bus->plug(oldController(), 2, 6);
        usbemu::Identity ft2232;
        ft2232.productId = 0x6010;
        ft2232.bcdDevice = 0x0700;
        bus->plug(oldController(), 2, 7, ft2232);
        bus->plugOther(0x1234, 0x5678, 2, 8);
        b.corrupt = &bus->plug(badChecksum(), 2, 9);
        return b;
    }

    static std::map<std::string, nlohmann::json> byLocation(const nlohmann::json& controllers) {
        std::map<std::string, nlohmann::json> map;
        for (const auto& c : controllers) map[c["location"].get<std::string>()] = c;
        return map;
    }

    std::unique_ptr<usbemu::UsbTestbed> bus;
};

TEST_F(UsbCli, ListShowsEachControllerWhereItIsPluggedIn) {
    const Bench b = plugMixed();
    b.stalls->failRequests("EEPROM read (0x90)", 0, usbemu::RequestFault::Stall, true);
    const Outcome run = RunCli({"list", "--json"});
    EXPECT_EQ(run.exitStatus, cli::kExitOk) << run.err;
    const auto doc = run.json();
    clitest::ExpectDocumentShape(doc, "list");
    auto found = byLocation(doc["controllers"]);
    ASSERT_EQ(found.size(), 5u) << doc;
    EXPECT_EQ(found[at(1, 2)]["eeprom"]["state"], "old");
    EXPECT_EQ(found[at(1, 2)]["description"], "USB Temperature Controller");
    EXPECT_EQ(found[at(1, 3)]["eeprom"]["state"], "upgraded");
    EXPECT_EQ(found[at(1, 4)]["eeprom"]["state"], "bad checksum");
    EXPECT_EQ(found[at(1, 5)]["eeprom"]["state"], "interrupted");
    EXPECT_EQ(found[at(1, 5)]["description"], "FT232R USB UART") << "enumerates with defaults";
    EXPECT_EQ(found[at(2, 6)]["eeprom"]["state"], "unreadable");
    EXPECT_EQ(found.count(at(2, 9)), 0u) << "the corrupt FT232R is no controller";
    EXPECT_NE(run.err.find("2 other FTDI device(s) left out"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(at(2, 9) + "  0403:6001  -  FT232R USB UART  not a controller: "),
              std::string::npos)
        << run.err;

    const Outcome text = RunCli({"list"});
    ASSERT_EQ(text.lines().size(), 5u) << text.out;
    EXPECT_EQ(text.lines()[0].rfind("1-2  ", 0), 0u) << text.out;
    for (Ft232rChip* chip : {b.old, b.upgraded, b.bad, b.cut, b.stalls, b.corrupt}) {
        EXPECT_EQ(chip->eepromWriteRequests(), 0u);
    }
}

TEST_F(UsbCli, UpgradeAllEndsEachChipAsReadOrExactlyUpgraded) {
    const Bench b = plugMixed();
    b.stalls->setWritesStall(true);
    const Image old = oldController();
    const Outcome run = RunCli({"upgrade", "--all", "--json"});
    EXPECT_EQ(run.exitStatus, cli::kExitFailed) << run.err;
    const auto doc = run.json();
    clitest::ExpectDocumentShape(doc, "upgrade");
    auto results = byLocation(doc["controllers"]);
    ASSERT_EQ(results.size(), 5u) << doc;
    EXPECT_EQ(results[at(1, 2)]["result"], "upgraded");
    EXPECT_EQ(results[at(1, 3)]["result"], "not needed");
    EXPECT_EQ(results[at(1, 4)]["result"], "refused");
    EXPECT_EQ(results[at(1, 5)]["result"], "upgraded");
    EXPECT_EQ(results[at(2, 6)]["result"], "failed");
    EXPECT_EQ(results[at(2, 6)]["after"]["state"], "old");

    EXPECT_EQ(b.old->eeprom(), upgradedFrom(old));
    EXPECT_EQ(b.cut->eeprom(), upgradedFrom(old));
    EXPECT_EQ(b.upgraded->eeprom(), upgradedController());
    EXPECT_EQ(b.bad->eeprom(), badChecksum());
    EXPECT_EQ(b.stalls->eeprom(), old);
    EXPECT_EQ(b.bad->eepromWriteRequests(), 0u);
    EXPECT_EQ(b.upgraded->eepromWriteRequests(), 0u);
    EXPECT_EQ(b.corrupt->eepromWriteRequests(), 0u);
    EXPECT_EQ(b.corrupt->eeprom(), badChecksum());
    EXPECT_EQ(results.count(at(2, 9)), 0u) << "no controller, and not counted";
    // Control requests only: the kernel's serial driver keeps its port.
    for (Ft232rChip* chip : {b.old, b.upgraded, b.cut}) {
        EXPECT_EQ(chip->usbfsRequests("claim"), 0u);
        EXPECT_EQ(chip->usbfsRequests("disconnect"), 0u);
    }
}

TEST_F(UsbCli, DryRunWritesNothing) {
    const Bench b = plugMixed();
    const Outcome run = RunCli({"upgrade", "--all", "--dry-run", "--json"});
    const auto doc = run.json();
    clitest::ExpectDocumentShape(doc, "upgrade");
    EXPECT_EQ(doc["summary"]["would_upgrade"], 3);
    EXPECT_EQ(doc["summary"]["not_needed"], 1);
    EXPECT_EQ(doc["summary"]["refused"], 1);
    EXPECT_EQ(run.exitStatus, cli::kExitFailed);
    for (Ft232rChip* chip : {b.old, b.upgraded, b.bad, b.cut, b.stalls, b.corrupt}) {
        EXPECT_EQ(chip->eepromWriteRequests(), 0u);
    }
}

TEST_F(UsbCli, ExitStatuses) {
    EXPECT_EQ(RunCli({"list"}).exitStatus, cli::kExitNoneFound);
    EXPECT_EQ(RunCli({"upgrade"}).exitStatus, cli::kExitNoneFound);
    Ft232rChip& chip = bus->plug(oldController(), 1, 2);
    EXPECT_EQ(RunCli({"upgrade", "--location", "1-9"}).exitStatus, cli::kExitUsage);
    EXPECT_EQ(chip.eepromWriteRequests(), 0u);
    EXPECT_EQ(RunCli({"upgrade", "--location", "1-2"}).exitStatus, cli::kExitOk);
    EXPECT_EQ(chip.eeprom(), upgradedFrom(oldController()));
    EXPECT_EQ(RunCli({"upgrade"}).exitStatus, cli::kExitOk) << "not needed is fine";
    bus->plug(oldController(), 1, 3);
    EXPECT_EQ(RunCli({"upgrade"}).exitStatus, cli::kExitUsage) << "two and none chosen";
}

// The real hotplug events, with a script run before each wait.
class ScriptedHotplug final : public cli::DeviceEvents {
public:
    using Step = std::function<void()>;
    ScriptedHotplug(std::unique_ptr<cli::DeviceEvents> real, std::vector<Step> steps, bool& stop)
        : real_(std::move(real)), steps_(std::move(steps)), stop_(stop) {}
    void Wait(std::chrono::milliseconds longest, const std::function<bool()>& stop,
              std::vector<DWORD>& departed) override {
        if (next_ == steps_.size()) {
            stop_ = true;
            return;
        }
        steps_[next_++]();
        real_->Wait(longest, stop, departed);
    }
    std::string How() const override { return real_->How(); }
    bool SeesEveryDeparture() const override { return real_->SeesEveryDeparture(); }

private:
    std::unique_ptr<cli::DeviceEvents> real_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool& stop_;
};

TEST_F(UsbCli, WatchSeesAControllerSwappedAtOnePlaceThroughHotplugEvents) {
    auto probe = cli::MakeDeviceEvents();
    if (probe->How() != "USB hotplug events") {
        GTEST_SKIP() << "libusb reports no hotplug events here; --watch polls instead";
    }
    probe.reset();

    Ft232rChip* chip = nullptr;
    std::size_t writesOnce = 0;
    std::size_t writesWhilePlugged = 0;
    const std::vector<ScriptedHotplug::Step> steps = {
        [&] { chip = &bus->hotplug(oldController(), 1, 2); },
        [&] { writesOnce = chip->eepromWriteRequests(); },
        [&] { writesWhilePlugged = chip->eepromWriteRequests(); },  // stays plugged in
        // Pulled out, and another old controller plugged in at the same
        // port before the watcher looks again: only the events tell.
        [&] {
            bus->hotunplug(*chip);
            chip->setEeprom(oldController());
            bus->hotreplug(*chip);
        },
        [&] {},
    };
    std::ostringstream out, err;
    cli::Console console{out, err};
    bool stop = false;
    console.interrupted = [&] { return stop; };
    console.deviceEvents = [&]() -> std::unique_ptr<cli::DeviceEvents> {
        return std::make_unique<ScriptedHotplug>(cli::MakeDeviceEvents(), steps, stop);
    };
    const int status = cli::Run({"thermaport-cli", "upgrade", "--watch"}, console);
    EXPECT_EQ(status, cli::kExitOk) << err.str();
    EXPECT_NE(err.str().find("USB hotplug events"), std::string::npos) << err.str();

    Outcome outcome{status, out.str(), err.str()};
    const auto lines = outcome.lines();
    ASSERT_EQ(lines.size(), 3u) << outcome.out << outcome.err;
    EXPECT_EQ(lines[0].rfind("1-2 ", 0), 0u);
    EXPECT_NE(lines[0].find("upgraded"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("upgraded"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "summary: 2 upgraded, 0 not needed, 0 refused, 0 failed");
    EXPECT_GT(writesOnce, 0u);
    EXPECT_EQ(writesWhilePlugged, writesOnce) << "not touched twice while plugged in";
    EXPECT_GT(chip->eepromWriteRequests(), writesOnce) << "the new one was written";
    EXPECT_EQ(chip->eeprom(), upgradedFrom(oldController()));
}

// A technician's bench with FTDI devices of other kinds beside the
// controller: an FT2232H the user may not open (the udev rule covers only
// the controllers' ids) and an FT-X cable that opens. Neither is in the way,
// nor receives a single EEPROM request.
TEST_F(UsbCli, OtherFtdiDevicesAreLeftOutUnopenedAndStopNothing) {
    Ft232rChip& controller = bus->plug(oldController(), 1, 2);
    usbemu::Identity ft2232h;
    ft2232h.productId = 0x6010;
    ft2232h.bcdDevice = 0x0700;
    ft2232h.product = u"Dual RS232-HS";
    ft2232h.serialNumber = u"FT9ZX1Q2";
    Ft232rChip& refused = bus->plug(oldController(), 1, 3, ft2232h);
    bus->refuseOpen(refused, EACCES);
    usbemu::Identity ftx;
    ftx.productId = 0x6015;
    ftx.bcdDevice = 0x1000;
    ftx.product = u"FT230X Basic UART";
    ftx.serialNumber = u"DK0AB1CD";
    Ft232rChip& openable = bus->plug(oldController(), 1, 4, ftx);
    const auto eepromRequests = [](const Ft232rChip& chip) {
        return chip.requestCount("EEPROM read (0x90)") + chip.requestCount("EEPROM write (0x91)");
    };

    const Outcome list = RunCli({"list"});
    EXPECT_EQ(list.exitStatus, cli::kExitOk) << list.err;
    ASSERT_EQ(list.lines().size(), 1u) << list.out;
    EXPECT_EQ(list.lines()[0].rfind("1-2 ", 0), 0u) << list.out;
    EXPECT_NE(list.err.find("2 other FTDI device(s) left out"), std::string::npos) << list.err;

    const std::string image = ::testing::TempDir() + "/controller.bin";
    const Outcome dump = RunCli({"dump", "-o", image});
    EXPECT_EQ(dump.exitStatus, cli::kExitOk) << dump.err;
    EXPECT_EQ(std::remove(image.c_str()), 0) << "the dump saved the controller's image";

    const Outcome all = RunCli({"upgrade", "--all"});
    EXPECT_EQ(all.exitStatus, cli::kExitOk) << all.err;
    ASSERT_EQ(all.lines().size(), 2u) << all.out;
    EXPECT_NE(all.lines()[0].find("upgraded"), std::string::npos) << all.out;
    EXPECT_EQ(all.lines()[1], "summary: 1 upgraded, 0 not needed, 0 refused, 0 failed");
    EXPECT_EQ(controller.eeprom(), upgradedFrom(oldController()));

    // Watching: the controller (still up as 0403:d4c0 until replugged) is
    // not needed; the other two are never reported.
    clitest::RunOptions watching;
    watching.watchScript = {[](std::vector<DWORD>&) {}, [](std::vector<DWORD>&) {}};
    const Outcome watch = RunCli({"upgrade", "--watch"}, watching);
    EXPECT_EQ(watch.exitStatus, cli::kExitOk) << watch.err;
    ASSERT_EQ(watch.lines().size(), 2u) << watch.out;
    EXPECT_NE(watch.lines()[0].find("not needed"), std::string::npos) << watch.out;

    EXPECT_EQ(eepromRequests(refused), 0u);
    EXPECT_EQ(eepromRequests(openable), 0u);
    EXPECT_EQ(refused.eeprom(), oldController());
    EXPECT_EQ(openable.eeprom(), oldController());
}

// A controller the user may not open, watched for several looks at the bus:
// it is named by its place on standard output and standard error alike,
// and its warning is given once.
TEST_F(UsbCli, AControllerThatCannotBeOpenedIsNamedByItsPlaceAndWarnedOfOnce) {
    Ft232rChip& chip = bus->plug(oldController(), 1, 5);
    bus->refuseOpen(chip, EACCES);
    clitest::RunOptions options;
    for (int look = 0; look < 12; ++look) options.watchScript.push_back([](std::vector<DWORD>&) {});
    testing::internal::CaptureStderr();
    const Outcome watch = RunCli({"upgrade", "--watch"}, options);
    const std::string driverSaid = testing::internal::GetCapturedStderr();
    const std::string said = driverSaid + watch.err;

    ASSERT_GE(watch.lines().size(), 1u) << watch.out;
    EXPECT_EQ(watch.lines()[0].rfind(at(1, 5) + " ", 0), 0u) << watch.out;
    EXPECT_NE(watch.lines()[0].find("failed"), std::string::npos) << watch.out;
    const std::string warning = "USB device 0403:d4c0 at " + at(1, 5) + " refused access";
    const std::size_t first = said.find(warning);
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(warning, first + 1), std::string::npos) << "warned once: " << said;
    EXPECT_EQ(said.find("address"), std::string::npos) << said;
    EXPECT_EQ(chip.eepromWriteRequests(), 0u);
}

// An ordinary FTDI adapter (an FT232R at 0403:6001 with FTDI's strings and
// a serial number of its own) beside controllers: it is another FTDI
// device, so it is not listed with a controller state, not counted, and
// not opened for its EEPROM, by any command.
TEST_F(UsbCli, AnOrdinaryFtdiAdapterIsNoControllerAndNeverReadOrWritten) {
    Ft232rChip& adapter = bus->plug(testsupport::UnrelatedCableImage(), 1, 2);
    Ft232rChip& controller = bus->plug(oldController(), 1, 3);
    const auto eepromRequests = [&] {
        return adapter.requestCount("EEPROM read (0x90)") +
               adapter.requestCount("EEPROM write (0x91)");
    };

    const Outcome list = RunCli({"list"});
    EXPECT_EQ(list.exitStatus, cli::kExitOk) << list.err;
    ASSERT_EQ(list.lines().size(), 1u) << list.out;
    EXPECT_EQ(list.lines()[0].rfind(at(1, 3) + "  0403:d4c0", 0), 0u) << list.out;
    EXPECT_NE(list.err.find("1 other FTDI device(s) left out, not controllers:\n  " + at(1, 2) +
                            "  0403:6001  FT5K2QXA  USB-Serial Cable  not a controller: its "
                            "serial number is not the controllers'"),
              std::string::npos)
        << list.err;

    const Outcome all = RunCli({"upgrade", "--all"});
    EXPECT_EQ(all.exitStatus, cli::kExitOk) << all.err;
    ASSERT_EQ(all.lines().size(), 2u) << all.out;
    EXPECT_EQ(all.lines()[1], "summary: 1 upgraded, 0 not needed, 0 refused, 0 failed");
    EXPECT_EQ(controller.eeprom(), upgradedFrom(oldController()));

    // Four controllers and the adapter: four are counted.
    for (int address = 4; address <= 6; ++address) bus->plug(oldController(), 1, address);
    const Outcome several = RunCli({"upgrade"});
    EXPECT_EQ(several.exitStatus, cli::kExitUsage);
    EXPECT_NE(several.err.find("4 controllers found; choose one with --location"),
              std::string::npos)
        << several.err;

    EXPECT_EQ(eepromRequests(), 0u);
    EXPECT_EQ(adapter.eeprom(), testsupport::UnrelatedCableImage());
}

// The command line reads a controller once, as the windows do: one
// `upgrade` sends no more EEPROM requests than Upgrade in the windows.
TEST_F(UsbCli, OneUpgradeSendsNoMoreEepromRequestsThanTheWindows) {
    const auto eepromRequests = [](const Ft232rChip& chip) {
        return chip.requestCount("EEPROM read (0x90)") + chip.requestCount("EEPROM write (0x91)");
    };
    Ft232rChip& byWindows = bus->plug(oldController(), 1, 2);
    {
        testsupport::RecordingUi ui;
        workflow::UpgradeController();
        ASSERT_EQ(ui.seen.back(), "info: Upgraded");
        D2XXUnitnew::ResetToStartUp();
    }
    bus->unplug(byWindows);

    Ft232rChip& byCommandLine = bus->plug(oldController(), 1, 3);
    const Outcome run = RunCli({"upgrade"});
    ASSERT_EQ(run.exitStatus, cli::kExitOk) << run.err;
    EXPECT_EQ(byCommandLine.eeprom(), upgradedFrom(oldController()));
    EXPECT_LE(eepromRequests(byCommandLine), eepromRequests(byWindows));
    EXPECT_EQ(byCommandLine.requestCount("EEPROM write (0x91)"),
              byWindows.requestCount("EEPROM write (0x91)"));
}

}  // namespace
