// The USB backend against hostile devices: the fuzz input scripts a fake
// bus (devices, their descriptors and EEPROM images, faults at any library
// call), and the driver entry points are driven as the program drives them:
// count, describe the first device, open the controller by serial number,
// read, and program 0x6001 over a read of 0xD4C0; once or twice, as a user
// pressing Upgrade again would.
//
// What must hold, or the input aborts:
//  - nothing reaches the EEPROM outside FT_EE_Program, nor without a good
//    read on that handle (a program call after a failed read is tried too),
//    nor on another chip than the one read; nothing erases it; no chip is
//    reset or reconfigured by counting, describing, opening or reading it;
//  - no chip's serial engine is ever reset or its buffers purged, and a
//    program with nothing going wrong leaves its latency timer as it was;
//  - a good read is of an image (as it arrived, garbled words and all) with
//    a valid checksum, or of an upgrade cut short: the id pair written or
//    torn on its way (word 2 anything but 0xD4C0, or words 2-3 anything but
//    0xD4C0 and 0x0600) under the checksum of the image with 0xD4C0 and
//    0x0600 there, read as that image;
//  - a read of an upgrade cut short with nothing going wrong is good, so
//    the next Upgrade can finish the change;
//  - FT_OK from FT_EE_Program only when the chip holds exactly the upgraded
//    image; with nothing going wrong it succeeds; after one failure that is
//    not an unplug the chip is as read or upgraded; after any other faults
//    (writes acknowledged but not done, garbled words, unplugs after a
//    write landed among them), it is as read, upgraded or an upgrade of the
//    image read cut short. On a chip with one latch register that holds
//    for two faults in the round: three (two lost writes of an even word,
//    then an unplug) can leave a stale word its odd partner committed;
//  - every context, device reference and handle is released once the
//    handle is closed (the fake aborts on any use after release).
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>

#include "cut_short_oracle.h"
#include "d2xx.h"
#include "ee_image.h"
#include "ee_program.h"
#include "fake_bus.h"
#include "ft232r.h"
#include "record_buffers.h"
#include "scenario.h"

namespace {

using d2xx::eeprom::Image;
using fakeusb::bus;
using fakeusb::Chip;
using fakeusb::violation;

using d2xx::ft232r::kNewProductId;
using d2xx::ft232r::kOldProductId;
constexpr std::size_t kProductIdWord = 2;
constexpr auto kControllerSerial = d2xx::ft232r::kControllerSerialNumber;
constexpr std::uint8_t kResetSio = 0x00;
constexpr std::uint8_t kWriteEeprom = 0x91;
constexpr std::uint8_t kEraseEeprom = 0x92;

enum class Phase { Other, Reading, Programming };

struct GoodRead {
    std::size_t chip;
    Image onChip;   // what the chip held when it was read
    Image vouched;  // the image the read stands for
};

struct Observer {
    Phase phase = Phase::Other;
    std::optional<std::size_t> readChip;
    Image served{};  // the words the read got, as they arrived
    std::optional<GoodRead> goodRead;
};

Observer observer;

Image withProductId(Image image, WORD productId) {
    d2xx::eeprom::setWord(image, kProductIdWord, productId);
    return image;
}

bool checksumValid(const Image& image) {
    return d2xx::eeprom::checksum(image) == d2xx::eeprom::word(image, 63);
}

void watchTheBus() {
    bus().onEepromRead = [](std::size_t chip, std::uint16_t word, std::uint16_t value) {
        if (observer.phase != Phase::Reading) return;  // a check or a read-back
        if (observer.readChip && *observer.readChip != chip) violation("one read, two chips");
        observer.readChip = chip;
        d2xx::eeprom::setWord(observer.served, word, value);
    };
    bus().onVendorOut = [](std::size_t chip, std::uint8_t request, std::uint16_t, std::uint16_t) {
        if (request == kEraseEeprom) violation("EEPROM erase request");
        if (request == kResetSio) violation("serial engine reset or its buffers purged");
        const bool write = request == kWriteEeprom;
        if (observer.phase != Phase::Programming) {
            violation(write ? "EEPROM written outside FT_EE_Program"
                            : "chip reset or reconfigured outside FT_EE_Program");
        }
        if (!observer.goodRead) {
            violation(write ? "EEPROM written without a good read"
                            : "chip reset or reconfigured without a good read");
        }
        if (observer.goodRead->chip != chip) violation("a chip not read was sent a request");
    };
}

// The image a good read stands for, checked against what the read got.
Image vouchedImage(const Image& read) {
    const auto vouched = fuzzing::standsFor(read);
    if (!vouched) violation("a read of a corrupt image reported good");
    return *vouched;
}

void checkRecordStrings(const FT_PROGRAM_DATA& record) {
    const std::pair<const char*, unsigned> strings[] = {
        {record.Manufacturer, FT_EE_MANUFACTURER_SIZE},
        {record.ManufacturerId, FT_EE_MANUFACTURER_ID_SIZE},
        {record.Description, FT_EE_DESCRIPTION_SIZE},
        {record.SerialNumber, FT_EE_SERIAL_NUMBER_SIZE},
    };
    for (const auto& [text, size] : strings) {
        if (strnlen(text, size) == size) violation("a read left a string without its terminator");
    }
}

// What the fault plan did while one driver call ran.
struct Mishaps {
    unsigned faults;
    unsigned unplugs;
};

class MishapCount {
public:
    MishapCount() : before_(now()) {}
    Mishaps since() const {
        const Mishaps after = now();
        return {after.faults - before_.faults, after.unplugs - before_.unplugs};
    }

private:
    static Mishaps now() { return {bus().faultsInjected, bus().unplugs}; }
    Mishaps before_;
};

void checkProgram(FT_STATUS status, const Mishaps& mishaps, const Mishaps& inRound,
                  std::uint8_t latencyBefore) {
    const GoodRead& read = *observer.goodRead;
    const Chip& chip = bus().chips[read.chip];
    if (mishaps.faults == 0 && chip.latency != latencyBefore) {
        violation("the latency timer was not put back");
    }
    const Image asRead = read.vouched;
    Image upgraded = withProductId(asRead, kNewProductId);
    d2xx::eeprom::sealChecksum(upgraded);
    const Image& now = chip.cells.image();
    const bool unchanged = now == asRead || now == read.onChip;
    if (status == FT_OK && now != upgraded) violation("FT_OK, but the chip is not upgraded");
    // Garbled words may have made the read differ from the chip, in words
    // that cancel in the checksum: then only the read-back can tell.
    const bool misread = observer.served != read.onChip;
    if (status != FT_OK && mishaps.faults == 0 && !misread) {
        violation("FT_EE_Program failed with nothing going wrong");
    }
    if (mishaps.faults == 1 && mishaps.unplugs == 0) {
        if (!unchanged && now != upgraded) {
            violation("a one-off failure left the chip neither as read nor upgraded");
        }
        return;
    }
    if (chip.cells.model() == d2xx::sim::ChipModel::LatchRegister && inRound.faults > 2) {
        return;
    }
    // Whatever maker's image it programs, the write order leaves no other
    // state (a read then finishes only one of the controllers).
    if (!unchanged && now != upgraded && fuzzing::standsFor(now, true) != asRead) {
        violation("the chip is neither as read, upgraded, nor an upgrade of the read cut short");
    }
}

// Whether a chip holds an upgrade cut short, over an image that reads well.
bool isInterruptedUpgrade(const Image& chip) {
    if (checksumValid(chip)) return false;
    const auto before = fuzzing::standsFor(chip);
    d2xx::testing::RecordBuffers record;
    std::optional<d2xx::eeprom::GoodRead> good;
    return before && d2xx::eeprom::acceptRead(*before, record.data, good) == FT_OK;
}

// One press of Upgrade after Look for Device. The handle stays open for the
// next round, as the program keeps it.
void upgradeRound(FT_HANDLE& handle) {
    const MishapCount inRound;
    DWORD count = 0;
    if (FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) == FT_OK && count > 0) {
        char description[FT_LIST_STRING_SIZE] = {};
        FT_ListDevices(nullptr, description, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
    }

    if (handle != nullptr) FT_Close(handle);
    handle = nullptr;
    char serial[50] = {};
    std::memcpy(serial, kControllerSerial.data(), kControllerSerial.size());
    if (FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, &handle) != FT_OK) {
        handle = nullptr;
        return;
    }

    d2xx::testing::RecordBuffers prepared;
    FT_PROGRAM_DATA& record = prepared.data;
    observer.phase = Phase::Reading;
    observer.readChip.reset();
    const MishapCount duringRead;
    const FT_STATUS read = FT_EE_Read(handle, &record);
    observer.phase = Phase::Other;
    if (read != FT_OK) {
        if (observer.readChip && duringRead.since().faults == 0 &&
            isInterruptedUpgrade(bus().chips[*observer.readChip].cells.image())) {
            violation("a read of an interrupted upgrade failed with nothing going wrong");
        }
        // The program never does this, but the driver must refuse it all the
        // same: there is no read to program back.
        record.ProductId = kNewProductId;
        observer.phase = Phase::Programming;
        const FT_STATUS programmed = FT_EE_Program(handle, &record);
        observer.phase = Phase::Other;
        if (programmed == FT_OK) violation("FT_EE_Program succeeded after a failed read");
        return;
    }
    if (!observer.readChip) violation("a good read that read no chip");
    // The chip as it is; the read as it arrived, which a garbled word may
    // have made differ from it.
    const Image onChip = bus().chips[*observer.readChip].cells.image();
    const Image vouched = vouchedImage(observer.served);
    if (record.ProductId != d2xx::eeprom::word(vouched, kProductIdWord)) {
        violation("the record's product id is not the chip's");
    }
    checkRecordStrings(record);
    observer.goodRead = GoodRead{*observer.readChip, onChip, vouched};

    if (record.ProductId == kOldProductId) {
        record.ProductId = kNewProductId;
        observer.phase = Phase::Programming;
        const std::uint8_t latencyBefore = bus().chips[*observer.readChip].latency;
        const MishapCount duringProgram;
        const FT_STATUS programmed = FT_EE_Program(handle, &record);
        observer.phase = Phase::Other;
        checkProgram(programmed, duringProgram.since(), inRound.since(), latencyBefore);
    }
    observer.goodRead.reset();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The pause before a retry is for a real chip; the fake needs none.
    d2xx::eeprom::setRetryPause(std::chrono::microseconds(0));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fakeusb::Scenario scenario = fakeusb::parseScenario({data, size});
    fakeusb::plug(scenario);
    watchTheBus();
    observer = Observer{};

    FT_HANDLE handle = nullptr;
    for (unsigned round = 0; round < scenario.rounds; ++round) upgradeRound(handle);
    if (handle != nullptr) FT_Close(handle);
    if (!fakeusb::allReleased())
        violation("a context, device reference or handle was not released");
    return 0;
}
