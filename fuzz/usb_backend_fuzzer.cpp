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
//  - a good read is of an image with a valid checksum, or of the one state
//    between the id write and the checksum write (id 0x6001 under the
//    checksum of the 0xD4C0 image), read as the 0xD4C0 image;
//  - a read of that interrupted state with nothing going wrong is good, so
//    the next Upgrade can finish the change;
//  - FT_OK from FT_EE_Program only when the chip holds exactly the upgraded
//    image; with nothing going wrong it succeeds; after one failure that is
//    not an unplug the chip is as read or upgraded; after any other faults,
//    however many and of whatever kind (writes acknowledged but not done
//    among them), it is as read, upgraded or in the interrupted state;
//  - every context, device reference and handle is released once the
//    handle is closed (the fake aborts on any use after release).
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>

#include "d2xx.h"
#include "ee_image.h"
#include "ee_program.h"
#include "fake_bus.h"
#include "record_buffers.h"
#include "scenario.h"

namespace {

using d2xx::eeprom::Image;
using fakeusb::bus;
using fakeusb::violation;

constexpr WORD kOldProductId = 0xD4C0;
constexpr WORD kNewProductId = 0x6001;
constexpr std::size_t kProductIdWord = 2;
constexpr char kControllerSerial[] = "Q1000001";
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
    std::optional<GoodRead> goodRead;
};

Observer observer;

Image withProductId(Image image, WORD productId) {
    image[2 * kProductIdWord] = static_cast<std::uint8_t>(productId & 0xFF);
    image[2 * kProductIdWord + 1] = static_cast<std::uint8_t>(productId >> 8);
    return image;
}

bool checksumValid(const Image& image) {
    return d2xx::eeprom::checksum(image) == d2xx::eeprom::word(image, 63);
}

void watchTheBus() {
    bus().onEepromRead = [](std::size_t chip) {
        if (observer.phase != Phase::Reading) return;  // a read-back
        if (observer.readChip && *observer.readChip != chip) violation("one read, two chips");
        observer.readChip = chip;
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

// The image a good read stands for, checked against the chip it came from.
Image vouchedImage(const Image& chip) {
    if (checksumValid(chip)) return chip;
    const Image before = withProductId(chip, kOldProductId);
    if (d2xx::eeprom::word(chip, kProductIdWord) != kNewProductId || !checksumValid(before)) {
        violation("a read of a corrupt image reported good");
    }
    return before;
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

void checkProgram(FT_STATUS status, const Mishaps& mishaps, std::uint8_t latencyBefore) {
    const GoodRead& read = *observer.goodRead;
    if (mishaps.faults == 0 && bus().chips[read.chip].latency != latencyBefore) {
        violation("the latency timer was not put back");
    }
    const Image asRead = read.vouched;
    Image upgraded = withProductId(asRead, kNewProductId);
    d2xx::eeprom::sealChecksum(upgraded);
    const Image interrupted = withProductId(asRead, kNewProductId);
    const Image& now = bus().chips[read.chip].device.eeprom;
    const bool unchanged = now == asRead || now == read.onChip;
    if (status == FT_OK && now != upgraded) violation("FT_OK, but the chip is not upgraded");
    if (status != FT_OK && mishaps.faults == 0) {
        violation("FT_EE_Program failed with nothing going wrong");
    }
    if (mishaps.faults == 1 && mishaps.unplugs == 0) {
        if (!unchanged && now != upgraded) {
            violation("a one-off failure left the chip neither as read nor upgraded");
        }
        return;
    }
    if (!unchanged && now != upgraded && now != interrupted) {
        violation("the chip is neither as read, upgraded, nor in the interrupted state");
    }
}

// Whether a chip holds the state between the id write and the checksum
// write of an upgrade, over an image that reads well.
bool isInterruptedUpgrade(const Image& chip) {
    if (checksumValid(chip) || d2xx::eeprom::word(chip, kProductIdWord) != kNewProductId) {
        return false;
    }
    const Image before = withProductId(chip, kOldProductId);
    d2xx::testing::RecordBuffers record;
    std::optional<d2xx::eeprom::GoodRead> good;
    return checksumValid(before) && d2xx::eeprom::acceptRead(before, record.data, good) == FT_OK;
}

// One press of Upgrade after Look for Device. The handle stays open for the
// next round, as the program keeps it.
void upgradeRound(FT_HANDLE& handle) {
    DWORD count = 0;
    if (FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) == FT_OK && count > 0) {
        char description[FT_LIST_STRING_SIZE] = {};
        FT_ListDevices(nullptr, description, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
    }

    if (handle != nullptr) FT_Close(handle);
    handle = nullptr;
    char serial[50] = {};
    std::memcpy(serial, kControllerSerial, sizeof kControllerSerial);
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
            isInterruptedUpgrade(bus().chips[*observer.readChip].device.eeprom)) {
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
    const Image onChip = bus().chips[*observer.readChip].device.eeprom;
    const Image vouched = vouchedImage(onChip);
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
        checkProgram(programmed, duringProgram.since(), latencyBefore);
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
