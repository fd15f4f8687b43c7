// The upgrade and the device search, end to end: the real workflows and
// access unit, the USB backend and libusb, down to emulated FT232R chips on
// a umockdev bus.
#if THERMAPORT_HAVE_LIBFTDI1
#include <ftdi.h>
#endif
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "LookForDevice.h"
#include "UpgradeController.h"
#include "chip_images.h"
#include "chip_models.h"
#include "image_diff.h"
#include "usb_fixture.h"

namespace {

using d2xx::sim::ChipModel;
using testsupport::ChangedBytes;
using testsupport::kProductIdAndChecksum;
using usbemu::Ft232rChip;
using usbtests::ControllerImage;
using usbtests::UnrelatedCableImage;
using usbtests::UsbFixture;
using Seen = std::vector<std::string>;

const Seen kUpgraded = {"status: 54464", "info: Old USB Configuration found", "info: Upgraded"};

std::vector<std::uint16_t> WrittenAddresses(const Ft232rChip& chip) {
    std::vector<std::uint16_t> addresses;
    for (const auto& [address, value] : chip.eepromWriteLog()) addresses.push_back(address);
    return addresses;
}

#if THERMAPORT_HAVE_LIBFTDI1
// The EEPROM as libftdi's own decoder sees it, through a fresh open of the
// chip by its current ids.
struct LibftdiView {
    int openResult = -1;
    int readResult = -1;
    int decodeResult = -1;
    int vendorId = 0;
    int productId = 0;
    int maxPower = 0;
};

LibftdiView ReadWithLibftdi(int vendorId, int productId, const char* serial) {
    LibftdiView view;
    ftdi_context* ftdi = ftdi_new();
    if (ftdi == nullptr) return view;
    view.openResult = ftdi_usb_open_desc(ftdi, vendorId, productId, nullptr, serial);
    if (view.openResult == 0) {
        view.readResult = ftdi_read_eeprom(ftdi);
        if (view.readResult == 0) view.decodeResult = ftdi_eeprom_decode(ftdi, 0);
        ftdi_get_eeprom_value(ftdi, VENDOR_ID, &view.vendorId);
        ftdi_get_eeprom_value(ftdi, PRODUCT_ID, &view.productId);
        ftdi_get_eeprom_value(ftdi, MAX_POWER, &view.maxPower);
        ftdi_usb_close(ftdi);
    }
    ftdi_free(ftdi);
    return view;
}
#endif

class UpgradeOverUsb : public UsbFixture {};

TEST_F(UpgradeOverUsb, LookForDeviceNamesTheControllerAndCountsOnlyFtdiDevices) {
    // Another maker's device first on the bus is neither counted nor named.
    bus->plugOther(0x046D, 0xC52B, 1, 2);
    bus->plug(ControllerImage(), 1, 4);

    workflow::LookForDevice();
    EXPECT_EQ(TakeSeen(),
              (Seen{"info: Found Controller: USB Temperature Controller", "upgrade: on"}));
    EXPECT_EQ(D2XXUnitnew::FTDeviceCount, 1u);
}

TEST_F(UpgradeOverUsb, NoFtdiDeviceAttached) {
    bus->plugOther(0x046D, 0xC52B, 1, 2);

    workflow::LookForDevice();
    EXPECT_EQ(TakeSeen(), (Seen{"info: No USB Controller found", "upgrade: off"}));
    workflow::UpgradeController();
    EXPECT_EQ(TakeSeen(), (Seen{"info: No Quorvex Controller Found"}));
}

// A genuine FT232R commits EEPROM words in pairs; compatible chips commit
// each word; other chips may do either in ways of their own (chip_eeprom.h).
// The upgrade must land on every chip that keeps what it is written.
class UpgradeOnWriteModel : public UsbFixture, public ::testing::WithParamInterface<ChipModel> {};

TEST_P(UpgradeOnWriteModel, RewritesOnlyTheProductIdAndChecksumAndLibftdiAgrees) {
    const auto original = ControllerImage();
    auto& chip = bus->plug(original, 1, 4);
    chip.setChipModel(GetParam());

    workflow::LookForDevice();
    workflow::UpgradeController();
    EXPECT_EQ(TakeSeen(),
              (Seen{"info: Found Controller: USB Temperature Controller", "upgrade: on",
                    "status: 54464", "info: Old USB Configuration found", "info: Upgraded"}));

    const auto after = chip.eeprom();
    EXPECT_EQ(ChangedBytes(original, after), kProductIdAndChecksum);
    EXPECT_EQ(after[4], 0x01);
    EXPECT_EQ(after[5], 0x60);
    // Only the two word pairs that hold a change: the product id's and the
    // checksum's, even word first, and twice.
    EXPECT_EQ(WrittenAddresses(chip), (std::vector<std::uint16_t>{2, 2, 3, 62, 62, 63}));

#if THERMAPORT_HAVE_LIBFTDI1
    // libftdi's own decoder, on a fresh open, accepts the new image. The
    // chip still enumerates with the old id until it is replugged.
    D2XXUnitnew::ResetToStartUp();
    const LibftdiView view = ReadWithLibftdi(0x0403, 0xD4C0, "Q1000001");
    ASSERT_EQ(view.openResult, 0);
    ASSERT_EQ(view.readResult, 0);
    EXPECT_EQ(view.decodeResult, 0) << "libftdi rejects the image (checksum or layout)";
    EXPECT_EQ(view.vendorId, 0x0403);
    EXPECT_EQ(view.productId, 0x6001);
    EXPECT_EQ(view.maxPower, 90);
#endif
}

INSTANTIATE_TEST_SUITE_P(Chips, UpgradeOnWriteModel,
                         ::testing::ValuesIn(testsupport::ModelsThatConfirmWrites()),
                         [](const auto& info) { return testsupport::Identifier(info.param); });

TEST_F(UpgradeOverUsb, AfterReplugTheControllerShowsTheNewIdAndNeedsNothing) {
    auto& chip = bus->plug(ControllerImage(), 1, 4);
    workflow::UpgradeController();
    ASSERT_EQ(TakeSeen(), kUpgraded);
    const std::size_t writes = chip.eepromWriteRequests();

    bus->replug(chip);
    EXPECT_EQ(chip.identity().productId, 0x6001);
    workflow::UpgradeController();
    EXPECT_EQ(TakeSeen(), (Seen{"status: 24577", "info: Upgrade not needed on this controller"}));
    EXPECT_EQ(chip.eepromWriteRequests(), writes);
}

// An upgraded controller is served by the kernel's serial driver, and
// another program may be logging through its port. Looking for it and an
// Upgrade that is not needed must leave the port where it is: no driver
// detached, no interface claimed, no reset, no baud rate.
TEST_F(UpgradeOverUsb, AnUpgradedControllerKeepsItsKernelSerialDriver) {
    auto& chip = bus->plug(ControllerImage(0x6001), 1, 4);
    ASSERT_EQ(chip.kernelDriver(), "ftdi_sio");

    workflow::LookForDevice();
    workflow::UpgradeController();
    workflow::UpgradeController();
    EXPECT_EQ(TakeSeen(), (Seen{"info: Found Controller: USB Temperature Controller", "upgrade: on",
                                "status: 24577", "info: Upgrade not needed on this controller",
                                "status: 24577", "info: Upgrade not needed on this controller"}));
    D2XXUnitnew::ResetToStartUp();  // the program ends: its handle is closed

    EXPECT_EQ(chip.kernelDriver(), "ftdi_sio");
    for (const char* kind :
         {"disconnect", "disconnect and claim", "claim", "reset", "set configuration"}) {
        EXPECT_EQ(chip.usbfsRequests(kind), 0u) << kind;
    }
    for (const char* kind :
         {"reset (0x00)", "baud rate (0x03)", "modem control (0x01)", "flow control (0x02)",
          "line properties (0x04)", "set latency (0x09)", "EEPROM write (0x91)"}) {
        EXPECT_EQ(chip.requestCount(kind), 0u) << kind;
    }
}

// A controller whose upgrade was cut short comes up as 0403:6001 without
// its serial number, and the kernel's serial driver takes it; a program may
// be using its port. Finishing the upgrade sends the EEPROM requests and
// the latency timer setting they go out with (0x77), and puts the timer
// back: the modem lines, flow control, buffers and latency timer are as
// the program left them, and the interface stays with the serial driver.
TEST_F(UpgradeOverUsb, FinishingAnInterruptedControllerLeavesItsSerialPortAsItWas) {
    const auto interrupted = testsupport::InterruptedImage(ControllerImage());
    auto& chip = bus->plug(interrupted, 1, 4);
    ASSERT_EQ(chip.identity().serialNumber, u"");
    ASSERT_EQ(chip.kernelDriver(), "ftdi_sio");
    usbemu::SerialPortState inUse;
    inUse.dtr = inUse.rts = true;
    inUse.flowControl = 0x0100;  // RTS/CTS
    inUse.latencyTimer = 1;
    chip.setSerialPort(inUse);

    workflow::UpgradeController();
    EXPECT_EQ(TakeSeen(), kUpgraded);
    EXPECT_EQ(chip.eeprom(), ControllerImage(0x6001));
    EXPECT_EQ(chip.serialPort(), inUse);
    // Only the checksum pair was missing; its three writes went out at 0x77.
    EXPECT_EQ(chip.latencyAtEepromWrites(), (std::vector<std::uint8_t>{0x77, 0x77, 0x77}));
    for (const char* kind : {"reset (0x00)", "modem control (0x01)", "flow control (0x02)",
                             "baud rate (0x03)", "line properties (0x04)", "modem status (0x05)"}) {
        EXPECT_EQ(chip.requestCount(kind), 0u) << kind;
    }
    EXPECT_EQ(chip.requestCount("set latency (0x09)"), 2u);
    for (const char* kind : {"disconnect", "disconnect and claim", "claim", "reset"}) {
        EXPECT_EQ(chip.usbfsRequests(kind), 0u) << kind;
    }
    EXPECT_EQ(chip.kernelDriver(), "ftdi_sio");
}

TEST_F(UpgradeOverUsb, AnOldControllerIsUpgradedWithoutClaimingItsInterface) {
    auto& chip = bus->plug(ControllerImage(), 1, 4);
    ASSERT_EQ(chip.kernelDriver(), "");

    workflow::UpgradeController();
    EXPECT_EQ(TakeSeen(), kUpgraded);
    EXPECT_EQ(ChangedBytes(ControllerImage(), chip.eeprom()), kProductIdAndChecksum);
    for (const char* kind : {"disconnect", "disconnect and claim", "claim", "reset"}) {
        EXPECT_EQ(chip.usbfsRequests(kind), 0u) << kind;
    }
    EXPECT_EQ(chip.requestCount("baud rate (0x03)"), 0u);
    EXPECT_EQ(chip.requestCount("reset (0x00)"), 0u);
    EXPECT_EQ(chip.serialPort(), usbemu::SerialPortState{});

    // Plugged in again it enumerates as 0403:6001 and the kernel's serial
    // driver takes it.
    D2XXUnitnew::ResetToStartUp();
    bus->replug(chip);
    EXPECT_EQ(chip.kernelDriver(), "ftdi_sio");
}

// Chips the upgrade must leave alone: not a single write request, not even
// the write preamble, may reach them.
struct NoWriteCase {
    const char* name;
    d2xx::eeprom::Image enumeratedFrom;  // the image the chip powered up with
    d2xx::eeprom::Image eepromNow;       // what its EEPROM holds when read
    Seen seen;
};

d2xx::eeprom::Image Blank() {
    d2xx::eeprom::Image image;
    image.fill(0xFF);
    return image;
}

d2xx::eeprom::Image WithBadChecksum(d2xx::eeprom::Image image) {
    image[127] ^= 0x01;
    return image;
}

void PrintTo(const NoWriteCase& c, std::ostream* os) { *os << c.name; }

class UpgradeLeavesChipAlone : public UsbFixture,
                               public ::testing::WithParamInterface<NoWriteCase> {};

TEST_P(UpgradeLeavesChipAlone, NoWriteRequestReachesTheChip) {
    const NoWriteCase& c = GetParam();
    auto& chip = bus->plug(c.enumeratedFrom, 1, 4);
    chip.setEeprom(c.eepromNow);

    workflow::UpgradeController();
    EXPECT_EQ(TakeSeen(), c.seen);
    EXPECT_EQ(chip.eeprom(), c.eepromNow);
    EXPECT_EQ(chip.requestCount("EEPROM write (0x91)"), 0u);
    EXPECT_EQ(chip.requestCount("set latency (0x09)"), 0u);
    EXPECT_EQ(chip.requestCount("modem status (0x05)"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Chips, UpgradeLeavesChipAlone,
    ::testing::Values(NoWriteCase{"AlreadyUpgraded",
                                  ControllerImage(0x6001),
                                  ControllerImage(0x6001),
                                  {"status: 24577", "info: Upgrade not needed on this controller"}},
                      NoWriteCase{"OtherProductId",
                                  ControllerImage(0x6015),
                                  ControllerImage(0x6015),
                                  {"status: 24597", "info: USB device not recognized"}},
                      // The EEPROM went bad after the chip enumerated, so it still answers
                      // to the controller's serial number.
                      NoWriteCase{"BlankEeprom",
                                  ControllerImage(),
                                  Blank(),
                                  {"error: FT_EE_Read  - EEPROM not programmed...", "status: 0",
                                   "info: USB device not recognized"}},
                      NoWriteCase{"BadChecksumOverOldId",
                                  ControllerImage(),
                                  WithBadChecksum(ControllerImage()),
                                  {"error: FT_EE_Read  - EEPROM read failed...", "status: 0",
                                   "info: USB device not recognized"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Unplugged part way through the upgrade: after the preamble, after the
// first word, after the first pair and one more word.
struct UnplugCase {
    std::size_t writesBeforeUnplug;
    std::vector<std::size_t> changedBytes;  // what the half-done upgrade left behind
};

void PrintTo(const UnplugCase& c, std::ostream* os) {
    *os << c.writesBeforeUnplug << " writes before unplug";
}

class UpgradeUnplugged : public UsbFixture, public ::testing::WithParamInterface<UnplugCase> {};

TEST_P(UpgradeUnplugged, ShowsTheErrorAndNeverUpgraded) {
    const auto original = ControllerImage();
    auto& chip = bus->plug(original, 1, 4);
    chip.vanishAfterWrites(GetParam().writesBeforeUnplug);

    workflow::UpgradeController();
    EXPECT_EQ(TakeSeen(), (Seen{"status: 54464", "info: Old USB Configuration found",
                                "error: FT_EE_Program - Device not found..."}));
    // A genuine chip commits word pairs: a lone even word never lands.
    EXPECT_EQ(ChangedBytes(original, chip.eeprom()), GetParam().changedBytes);

    bus->unplug(chip);
    workflow::LookForDevice();
    EXPECT_EQ(TakeSeen(), (Seen{"info: No USB Controller found", "upgrade: off"}));
}

INSTANTIATE_TEST_SUITE_P(Writes, UpgradeUnplugged,
                         ::testing::Values(UnplugCase{0, {}}, UnplugCase{1, {}},
                                           UnplugCase{3, {4, 5}}),
                         [](const auto& info) {
                             return "After" + std::to_string(info.param.writesBeforeUnplug) +
                                    "Writes";
                         });

// Writes the chip acknowledges but does not keep, and writes it refuses:
// the read-back catches both. Fixed, a second Upgrade in the same run
// succeeds on a new handle.
enum class WriteFault { DoNotStick, Stall };

void PrintTo(WriteFault fault, std::ostream* os) {
    *os << (fault == WriteFault::DoNotStick ? "writes do not stick" : "writes stall");
}

class UpgradeWriteFault : public UsbFixture, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(UpgradeWriteFault, ReportsWriteFailedThenASecondUpgradeSucceeds) {
    const auto original = ControllerImage();
    auto& chip = bus->plug(original, 1, 4);
    const auto setFault = [&](bool on) {
        if (GetParam() == WriteFault::DoNotStick) chip.setWritesDoNotStick(on);
        if (GetParam() == WriteFault::Stall) chip.setWritesStall(on);
    };
    setFault(true);

    workflow::UpgradeController();
    EXPECT_EQ(TakeSeen(), (Seen{"status: 54464", "info: Old USB Configuration found",
                                "error: FT_EE_Program - EEPROM write failed..."}));
    EXPECT_EQ(chip.eeprom(), original);

    setFault(false);
    workflow::UpgradeController();
    EXPECT_EQ(TakeSeen(), kUpgraded);
    EXPECT_EQ(ChangedBytes(original, chip.eeprom()), kProductIdAndChecksum);
}

INSTANTIATE_TEST_SUITE_P(Faults, UpgradeWriteFault,
                         ::testing::Values(WriteFault::DoNotStick, WriteFault::Stall),
                         [](const auto& info) {
                             return info.param == WriteFault::DoNotStick ? "WritesDoNotStick"
                                                                         : "WritesStall";
                         });

// An old controller and another maker's FTDI cable: the cable comes first
// by bus and address, whatever order they were plugged in, and the driver
// still lists the old controller first, so the device named is the
// controller, never the cable.
struct TwoDevicesCase {
    const char* name;
    std::pair<int, int> controllerPlace;
    std::pair<int, int> cablePlace;
};

void PrintTo(const TwoDevicesCase& c, std::ostream* os) { *os << c.name; }

class UpgradeWithTwoDevices : public UsbFixture,
                              public ::testing::WithParamInterface<TwoDevicesCase> {};

TEST_P(UpgradeWithTwoDevices, NamesTheControllerAndUpgradesIt) {
    const auto& c = GetParam();
    const auto original = ControllerImage();
    auto& controller = bus->plug(original, c.controllerPlace.first, c.controllerPlace.second);
    auto& cable = bus->plug(UnrelatedCableImage(), c.cablePlace.first, c.cablePlace.second);

    workflow::LookForDevice();
    EXPECT_EQ(TakeSeen(),
              (Seen{"info: Found Controller: USB Temperature Controller", "upgrade: on"}));
    EXPECT_EQ(D2XXUnitnew::FTDeviceCount, 2u);

    workflow::UpgradeController();
    EXPECT_EQ(TakeSeen(), kUpgraded);
    EXPECT_EQ(ChangedBytes(original, controller.eeprom()), kProductIdAndChecksum);
    EXPECT_EQ(cable.eeprom(), UnrelatedCableImage());
    EXPECT_EQ(cable.eepromWriteRequests(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Places, UpgradeWithTwoDevices,
                         ::testing::Values(TwoDevicesCase{"LaterBus", {2, 1}, {1, 7}},
                                           TwoDevicesCase{"HigherAddress", {1, 12}, {1, 3}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpgradeOverUsb, OnlyAnUnrelatedFtdiDevice) {
    auto& cable = bus->plug(UnrelatedCableImage(), 1, 3);

    workflow::LookForDevice();
    EXPECT_EQ(TakeSeen(), (Seen{"info: Found Controller: USB-Serial Cable", "upgrade: on"}));
    workflow::UpgradeController();
    EXPECT_EQ(TakeSeen(), (Seen{"error: Open_USB_Device_By_Serial_Number - Device not found...",
                                "info: Error Opening"}));
    EXPECT_EQ(cable.eepromWriteRequests(), 0u);
    EXPECT_EQ(cable.requestCount("EEPROM read (0x90)"), 0u);
}

}  // namespace
