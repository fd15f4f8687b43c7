// Writes the seed corpus of every fuzz target into the folder given, one
// subfolder per target:
//  - ee_image: chip images (the controller old, upgraded and halfway,
//    FTDI's factory layout, blank), some with record changes behind;
//  - text: names in 8-bit, UTF-8 and UTF-16 form, and an image's strings;
//  - usb_backend: the controller old and upgraded, beside another maker's
//    cable, in the interrupted state, corrupt, blank, with malformed
//    descriptors, on a chip with one latch register, and with faults around
//    the EEPROM read, the writes, their checks and confirming reads and the
//    read-back, two or three in a row among them.
//   write_seeds fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "chip_images.h"
#include "controller_image.h"
#include "scenario.h"
#include "test_images.h"

namespace {

using fakeusb::Device;
using fakeusb::Fault;
using fakeusb::FaultKind;
using fakeusb::Scenario;

Device controller(WORD productId = 0xD4C0) {
    Device device;
    device.productId = productId;
    device.strings[0] = fakeusb::languageList();
    device.strings[2] = fakeusb::stringDescriptor("USB Temperature Controller");
    device.strings[3] = fakeusb::stringDescriptor(THERMAPORT_CONTROLLER_SERIAL);
    device.eeprom = d2xx::sim::makeControllerImage({.productId = productId});
    device.sealChecksum = true;
    return device;
}

Device cable() {
    Device device;
    device.productId = 0x6001;
    device.address = 1;
    device.strings[0] = fakeusb::languageList();
    device.strings[2] = fakeusb::stringDescriptor("USB-Serial Cable");
    device.strings[3] = fakeusb::stringDescriptor("FT5K2QXA");
    device.eeprom = d2xx::sim::makeControllerImage({.serial = "FT5K2QXA",
                                                    .productId = 0x6001,
                                                    .manufacturer = "FTDI",
                                                    .description = "USB-Serial Cable"});
    device.sealChecksum = true;
    return device;
}

Scenario with(std::vector<Device> devices, std::vector<Fault> faults = {}, unsigned rounds = 1) {
    return Scenario{rounds, std::move(devices), std::move(faults)};
}

using Bytes = std::vector<std::uint8_t>;
using Seeds = std::vector<std::pair<std::string, Bytes>>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// An image, then what the codec target changes in its record: the new
// product id, then field changes and a string change.
Bytes imageSeed(const d2xx::eeprom::Image& image, const Bytes& changes = {0x01, 0x60}) {
    Bytes out(image.begin(), image.end());
    out.insert(out.end(), changes.begin(), changes.end());
    return out;
}

Seeds imageSeeds() {
    using d2xx::sim::makeControllerImage;
    d2xx::eeprom::Image blank;
    blank.fill(0xFF);
    // Product id, three field changes (MaxPower 500 mA, CBUS0 5, InvertRI
    // on), and Description replaced by "Thermometer".
    Bytes changes = {0x01, 0x60, 3, 2, 0xF4, 0x01, 45, 0x05, 0x00, 44, 0x01, 0x00, 0x82, 11};
    const Bytes description = bytesOf("Thermometer");
    changes.insert(changes.end(), description.begin(), description.end());
    const auto interrupted = testsupport::InterruptedImage(makeControllerImage());
    return {
        {"old-controller", imageSeed(makeControllerImage())},
        {"interrupted-upgrade", imageSeed(interrupted)},
        {"upgraded-controller", imageSeed(makeControllerImage({.productId = 0x6001}))},
        {"hand-laid-controller", imageSeed(d2xx::testing::kHandLaidController)},
        {"factory-default", imageSeed(d2xx::testing::kFactoryDefault)},
        {"blank", imageSeed(blank)},
        {"controller-with-changes", imageSeed(makeControllerImage(), changes)},
    };
}

Seeds textSeeds() {
    const auto image = d2xx::sim::makeControllerImage();
    Bytes allHighBytes;
    for (unsigned byte = 0x80; byte < 0x100; ++byte) allHighBytes.push_back(byte);
    const Bytes utf16 = {0x54, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xDC, 0x41, 0x00};
    return {
        {"description", bytesOf("USB Temperature Controller")},
        {"high-bytes", allHighBytes},
        {"utf8", bytesOf("Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC0\xAF")},
        {"utf16-with-surrogates", utf16},
        {"controller-image", Bytes(image.begin(), image.end())},
    };
}

Seeds usbSeeds() {
    std::vector<std::pair<std::string, Scenario>> seeds;
    seeds.emplace_back("old-controller", with({controller()}));
    seeds.emplace_back("upgraded-controller", with({controller(0x6001)}));
    seeds.emplace_back("controller-and-cable", with({cable(), controller()}));
    seeds.emplace_back("no-device", with({}));

    Device interrupted = controller();
    interrupted.eeprom = testsupport::InterruptedImage(interrupted.eeprom);
    interrupted.sealChecksum = false;
    interrupted.interruptedUpgrade = true;
    seeds.emplace_back("interrupted-change", with({interrupted}, {}, 2));
    // With its checksum wrong the chip enumerates as the FT232R's defaults:
    // 0x6001, the chip's own product string, no serial number.
    Device unnamed = interrupted;
    unnamed.productId = 0x6001;
    unnamed.iSerialNumber = 0;
    unnamed.strings.erase(3);
    unnamed.strings[2] = fakeusb::stringDescriptor("FT232R USB UART");
    seeds.emplace_back("interrupted-change-enumerated-as-defaults", with({unnamed}, {}, 2));
    Device corrupt = controller();
    corrupt.eeprom[0x20] ^= 0x01;
    corrupt.sealChecksum = false;
    seeds.emplace_back("corrupt-checksum", with({corrupt}));
    Device blank = controller();
    blank.eeprom.fill(0xFF);
    blank.sealChecksum = false;
    seeds.emplace_back("blank-eeprom", with({blank}));
    Device other = controller();
    other.bcdDevice = 0x0400;
    seeds.emplace_back("not-an-ft232r", with({other}));
    Device commitsEachWord = controller();
    commitsEachWord.pairedCommit = false;
    seeds.emplace_back("commits-each-word", with({commitsEachWord}));

    Device oddDescriptors = controller();
    oddDescriptors.strings[2] = {7, 3, 'U', 0, 'S', 0, 'B'};
    oddDescriptors.strings[0] = {2, 3};
    seeds.emplace_back("odd-descriptors", with({oddDescriptors}));
    Device longDescriptors = controller();
    longDescriptors.strings[2][0] = 0xFE;
    longDescriptors.strings[3] = {0, 3, 'Q', 0};
    seeds.emplace_back("overlong-descriptors", with({longDescriptors}));

    Device latchRegister = controller();
    latchRegister.latchRegister = true;
    seeds.emplace_back("latch-register", with({latchRegister}));

    // Faults, at the numbered fallible calls of one Upgrade on a bus with the
    // controller alone: 0-11 count, describe and open it, the EEPROM read
    // from kRead, the write preamble (latency timer read, then set) from
    // kPreamble; the id pair's two words read from kIdCheck, its three
    // writes (word 2 twice, word 3) from kIdPair and its two confirming
    // reads from kIdConfirm; the checksum pair's the same way from
    // kChecksumCheck; the read-back from kReadBack, and the latency timer put
    // back at kRestore.
    constexpr std::uint16_t kOpen = 9, kRead = 12, kPreamble = 76, kIdCheck = 78, kIdPair = 80,
                            kIdConfirm = 83, kChecksumCheck = 85, kChecksumPair = 87,
                            kReadBack = 92, kRestore = 156;
    const std::pair<const char*, std::vector<Fault>> faulted[] = {
        {"stall-in-read", {{kRead + 28, FaultKind::Stall, false, 0}}},
        {"short-read", {{kRead + 29, FaultKind::Short, false, 1}}},
        {"unplug-in-read", {{kRead + 30, FaultKind::Unplug, false, 0}}},
        {"stall-in-preamble", {{kPreamble, FaultKind::Stall, false, 0}}},
        {"stall-at-check", {{kIdCheck + 1, FaultKind::Stall, false, 0}}},
        {"write-does-not-stick", {{kIdPair, FaultKind::Garbled, false, 0}}},
        {"stall-at-write", {{kIdPair + 1, FaultKind::Stall, false, 0}}},
        {"stall-at-confirming-read", {{kIdConfirm, FaultKind::Stall, false, 0}}},
        {"short-confirming-read", {{kIdConfirm + 1, FaultKind::Short, false, 1}}},
        {"unplug-at-confirming-read", {{kIdConfirm, FaultKind::Unplug, false, 0}}},
        {"unplug-after-the-id-pair-landed",
         {{kIdPair + 2, FaultKind::UnplugAfterLanding, false, 0}}},
        {"garbled-check", {{kChecksumCheck, FaultKind::GarbledWord, false, 0x10}}},
        {"landed-but-lost-write", {{kChecksumPair, FaultKind::LandedButLost, false, 0}}},
        {"timeout-at-checksum-write", {{kChecksumPair + 2, FaultKind::Timeout, false, 0}}},
        {"stalls-from-write-on", {{kChecksumPair, FaultKind::Stall, true, 0}}},
        {"unplug-at-write", {{kChecksumPair, FaultKind::Unplug, false, 0}}},
        // A write of word 2 acknowledged but not kept, then a second fault:
        // an unplug at the next read, an unplug at the checksum pair's even
        // word and the checksum word lost (word 2's second write having
        // carried the pair).
        {"lost-id-write-then-unplug",
         {{kIdPair, FaultKind::Garbled, false, 0}, {kIdConfirm, FaultKind::Unplug, false, 0}}},
        {"lost-id-write-then-unplug-at-checksum",
         {{kIdPair, FaultKind::Garbled, false, 0}, {kChecksumPair, FaultKind::Unplug, false, 0}}},
        {"lost-id-write-then-lost-checksum",
         {{kIdPair, FaultKind::Garbled, false, 0},
          {kChecksumPair + 2, FaultKind::Garbled, false, 0}}},
        // Garbled words in the first read: one (the checksum catches it, and
        // the image is read again), two 16 words apart (they cancel in the
        // checksum; only the read-back can tell).
        {"garbled-word-in-read", {{kRead + 40, FaultKind::GarbledWord, false, 0x04}}},
        {"garbled-words-that-cancel",
         {{kRead + 14, FaultKind::GarbledWord, false, 0x01},
          {kRead + 30, FaultKind::GarbledWord, false, 0x01}}},
        {"stall-in-read-back", {{kReadBack + 17, FaultKind::Stall, false, 0}}},
        {"unplug-in-read-back", {{kReadBack + 37, FaultKind::Unplug, false, 0}}},
        {"garbled-read-back", {{kReadBack + 20, FaultKind::GarbledWord, false, 0x02}}},
        {"stall-at-latency-restore", {{kRestore, FaultKind::Stall, false, 0}}},
        {"busy-at-open", {{kOpen, FaultKind::Busy, false, 0}}},
        {"garbled-descriptor", {{6, FaultKind::Garbled, false, 0x10}}},
        {"no-memory-at-start", {{0, FaultKind::NoMemory, false, 0}}},
    };
    for (const auto& [name, faults] : faulted) {
        seeds.emplace_back(name, with({controller()}, faults, 2));
    }
    // One latch register: an even word's writes lost let its odd partner
    // commit a stale word. Word 62's first write lost, then an unplug just
    // after its second landed; both of word 2's lost, then an unplug at the
    // confirming read (three faults: word 2 torn, which the next read
    // recognises).
    const std::pair<const char*, std::vector<Fault>> latchFaulted[] = {
        {"latch-register-word62-lost-then-unplug",
         {{kChecksumPair, FaultKind::Garbled, false, 0},
          {kChecksumPair + 1, FaultKind::UnplugAfterLanding, false, 0}}},
        {"latch-register-word2-lost-twice-then-unplug",
         {{kIdPair, FaultKind::Garbled, false, 0},
          {kIdPair + 1, FaultKind::Garbled, false, 0},
          {kIdConfirm, FaultKind::Unplug, false, 0}}},
    };
    for (const auto& [name, faults] : latchFaulted) {
        seeds.emplace_back(name, with({latchRegister}, faults, 2));
    }

    Seeds out;
    for (const auto& [name, scenario] : seeds) {
        out.emplace_back(name, fakeusb::serializeScenario(scenario));
    }
    return out;
}

bool write(const std::filesystem::path& folder, const Seeds& seeds) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const bool written = write(folder / "ee_image", imageSeeds()) &&
                         write(folder / "text", textSeeds()) &&
                         write(folder / "usb_backend", usbSeeds());
    return written ? 0 : 1;
}
