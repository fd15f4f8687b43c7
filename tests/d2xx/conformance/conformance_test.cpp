// What every backend must do through the driver core: the same cases on
// each bench (bench.h). A backend that passes them serves the programs as
// every other does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bench.h"
#include "chip_images.h"
#include "d2xx.h"
#include "driver_core.h"
#include "ee_image.h"
#include "ee_program.h"
#include "faulty_backend.h"
#include "image_diff.h"
#include "record_buffers.h"

namespace conformance {
namespace {

using d2xx::eeprom::Image;
using d2xx::testing::RecordBuffers;
using testsupport::ChangedBytes;
using testsupport::ControllerImage;
using testsupport::kProductIdAndChecksum;

constexpr const char* kSerial = "Q1000001";

void* argument(DWORD value) {
    return reinterpret_cast<void*>(
        static_cast<std::uintptr_t>(value));  // NOLINT(performance-no-int-to-ptr)
}

Image Interrupted() { return testsupport::InterruptedImage(ControllerImage()); }

class Conformance : public ::testing::Test {
protected:
    void SetUp() override {
        bench = MakeBench();
        // Every case through the fault backend; only the fault cases arm it.
        faults = std::make_unique<d2xx::faults::FaultyBackend>(bench->backend());
        d2xx::core::useBackend(faults.get());
    }
    void TearDown() override {
        d2xx::core::resetToStartUp();
        d2xx::core::useBackend(nullptr);
        bench.reset();
        faults.reset();
    }

    FT_STATUS OpenBy(DWORD flag, const std::string& text, FT_HANDLE& handle) {
        std::string buffer = text;
        return FT_OpenEx(buffer.data(), flag, &handle);
    }
    FT_HANDLE OpenSerial(const std::string& serial = kSerial) {
        FT_HANDLE handle = nullptr;
        EXPECT_EQ(OpenBy(FT_OPEN_BY_SERIAL_NUMBER, serial, handle), FT_OK);
        return handle;
    }
    // Read, change the product id to 0x6001, program: the upgrade's calls.
    FT_STATUS Upgrade(FT_HANDLE handle) {
        RecordBuffers record;
        if (const FT_STATUS status = FT_EE_Read(handle, &record.data); status != FT_OK) {
            return status;
        }
        EXPECT_EQ(record.data.ProductId, 0xD4C0);
        record.data.ProductId = 0x6001;
        return FT_EE_Program(handle, &record.data);
    }
    DWORD Count() {
        DWORD count = 0;
        EXPECT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
        return count;
    }
    std::string Listed(DWORD index, DWORD flag) {
        char text[FT_LIST_STRING_SIZE + 1] = {};
        EXPECT_EQ(FT_ListDevices(argument(index), text, FT_LIST_BY_INDEX | flag), FT_OK);
        return text;
    }

    struct Detail {
        DWORD flags = 0, type = 0, id = 0, location = 0;
        std::string serial, description;
    };
    std::vector<Detail> InfoList() {
        DWORD count = 0;
        EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
        std::vector<Detail> list(count);
        for (DWORD i = 0; i < count; ++i) {
            char serial[FT_INFO_SERIAL_NUMBER_SIZE] = {};
            char description[FT_INFO_DESCRIPTION_SIZE] = {};
            FT_HANDLE open = nullptr;
            EXPECT_EQ(FT_GetDeviceInfoDetail(i, &list[i].flags, &list[i].type, &list[i].id,
                                             &list[i].location, serial, description, &open),
                      FT_OK);
            list[i].serial = serial;
            list[i].description = description;
        }
        EXPECT_EQ(FT_GetDeviceInfoDetail(count, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr),
                  FT_DEVICE_NOT_FOUND);
        return list;
    }

    std::unique_ptr<Bench> bench;
    std::unique_ptr<d2xx::faults::FaultyBackend> faults;
};

TEST_F(Conformance, HandlesAreOnePerDeviceAndNeverReused) {
    bench->plug(ControllerImage());
    std::set<FT_HANDLE> seen;
    for (int round = 0; round < 3; ++round) {
        const FT_HANDLE handle = OpenSerial();
        ASSERT_NE(handle, nullptr);
        EXPECT_TRUE(seen.insert(handle).second) << "a closed handle came back";
        // One handle per device: a second open is refused while it is held.
        FT_HANDLE second = nullptr;
        EXPECT_EQ(OpenBy(FT_OPEN_BY_SERIAL_NUMBER, kSerial, second), FT_DEVICE_NOT_OPENED);
        EXPECT_EQ(second, nullptr);
        EXPECT_EQ(FT_Close(handle), FT_OK);
        EXPECT_EQ(FT_Close(handle), FT_INVALID_HANDLE);
        RecordBuffers record;
        EXPECT_EQ(FT_EE_Read(handle, &record.data), FT_INVALID_HANDLE);
    }
    EXPECT_EQ(d2xx::core::openHandleCount(), 0u);
}

TEST_F(Conformance, OpensBySerialNumberOrDescriptionTheFirstThatReportsIt) {
    bench->plug(testsupport::UnrelatedCableImage());
    const ChipId controller = bench->plug(ControllerImage());
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(OpenBy(FT_OPEN_BY_DESCRIPTION, "USB Temperature Controller", handle), FT_OK);
    RecordBuffers record;
    ASSERT_EQ(FT_EE_Read(handle, &record.data), FT_OK);
    EXPECT_STREQ(record.serialNumber, kSerial);
    EXPECT_EQ(FT_Close(handle), FT_OK);

    FT_HANDLE none = nullptr;
    EXPECT_EQ(OpenBy(FT_OPEN_BY_SERIAL_NUMBER, "Q9999999", none), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(OpenBy(FT_OPEN_BY_SERIAL_NUMBER, "", none), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(FT_OpenEx(nullptr, FT_OPEN_BY_SERIAL_NUMBER, &none), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_OpenEx(argument(1), FT_OPEN_BY_SERIAL_NUMBER | FT_OPEN_BY_DESCRIPTION, &none),
              FT_INVALID_PARAMETER);

    // Gone: its handle fails from then on and no open finds it.
    handle = OpenSerial();
    bench->unplug(controller);
    EXPECT_EQ(FT_EE_Read(handle, &record.data), FT_DEVICE_NOT_FOUND);
    WORD word = 0;
    EXPECT_EQ(FT_ReadEE(handle, 2, &word), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(OpenBy(FT_OPEN_BY_SERIAL_NUMBER, kSerial, none), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

TEST_F(Conformance, OpenBySerialFindsAndFinishesAControllerCutShort) {
    // Another FT232R that reports no serial number comes first.
    Image blank;
    blank.fill(0xFF);
    const ChipId other = bench->plug(blank);
    const ChipId controller = bench->plug(Interrupted());
    const FT_HANDLE handle = OpenSerial();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Upgrade(handle), FT_OK);
    EXPECT_EQ(ChangedBytes(ControllerImage(), bench->eeprom(controller)), kProductIdAndChecksum);
    EXPECT_EQ(ChangedBytes(Interrupted(), bench->eeprom(controller)),
              (std::vector<std::size_t>{126, 127}));
    EXPECT_EQ(bench->eeprom(other), blank);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

// Every controller carries the same serial number, and one upgraded keeps
// enumerating with its old ids until it is plugged in again. An open by the
// serial number means the first that still needs the upgrade, so that one
// upgrade after another takes every controller in turn.
TEST_F(Conformance, OpenBySerialTakesTheNextControllerThatStillNeedsTheUpgrade) {
    const ChipId first = bench->plug(ControllerImage());
    const ChipId second = bench->plug(ControllerImage());
    for (int round = 0; round < 2; ++round) {
        const FT_HANDLE handle = OpenSerial();
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(Upgrade(handle), FT_OK) << "round " << round;
        EXPECT_EQ(FT_Close(handle), FT_OK);
    }
    EXPECT_EQ(bench->eeprom(first), testsupport::UpgradedImage(ControllerImage()));
    EXPECT_EQ(bench->eeprom(second), testsupport::UpgradedImage(ControllerImage()));

    // With none left to upgrade, the first that reports the number.
    const FT_HANDLE again = OpenSerial();
    RecordBuffers record;
    ASSERT_EQ(FT_EE_Read(again, &record.data), FT_OK);
    EXPECT_EQ(record.data.ProductId, 0x6001);
    EXPECT_EQ(FT_Close(again), FT_OK);
}

// An upgraded controller plugged in before an old one, and one whose
// upgrade was cut short beside an upgraded one: the open means the one
// that needs the upgrade, and the upgraded one gets no EEPROM request.
TEST_F(Conformance, OpenBySerialTakesAControllerThatNeedsTheUpgradeBeforeAnUpgradedOne) {
    struct Case {
        const char* name;
        Image needing;
    };
    for (const Case& c : {Case{"old", ControllerImage()}, Case{"cut short", Interrupted()}}) {
        SCOPED_TRACE(c.name);
        d2xx::core::resetToStartUp();
        bench.reset();  // one bench at a time: each puts its backend in place
        bench = MakeBench();
        const ChipId upgraded = bench->plug(ControllerImage(0x6001));
        const ChipId needing = bench->plug(c.needing);
        const FT_HANDLE handle = OpenSerial();
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(Upgrade(handle), FT_OK);
        EXPECT_EQ(FT_Close(handle), FT_OK);
        EXPECT_EQ(bench->eeprom(needing), testsupport::UpgradedImage(ControllerImage()));
        EXPECT_EQ(bench->eepromRequests(upgraded), 0u);
    }
}

// Listed first is an old controller, wherever it is plugged in: a program
// that names the first device names the controller an upgrade is for.
TEST_F(Conformance, ControllersWithTheOldIdsAreListedFirst) {
    bench->plug(testsupport::UnrelatedCableImage());
    bench->plug(ControllerImage(0x6001));
    bench->plug(ControllerImage());
    ASSERT_EQ(Count(), 3u);
    EXPECT_EQ(Listed(0, FT_OPEN_BY_DESCRIPTION), "USB Temperature Controller");
    const auto list = InfoList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, 0x0403D4C0u);
    EXPECT_EQ(list[1].serial, "FT5K2QXA") << "then the others, in the backend's order";
    EXPECT_EQ(list[2].serial, kSerial);
}

// One read gives the record FT_EE_Program works from and the bytes as the
// chip holds them: a good image, one that does not decode, and none from a
// chip that is gone.
TEST_F(Conformance, OneReadGivesTheRecordAndTheImageAsTheChipHoldsIt) {
    const ChipId chip = bench->plug(ControllerImage());
    FT_HANDLE handle = OpenSerial();
    RecordBuffers record;
    std::optional<Image> image;
    ASSERT_EQ(d2xx::core::readRecordAndImage(handle, &record.data, image), FT_OK);
    EXPECT_EQ(image, ControllerImage());
    EXPECT_EQ(bench->eepromRequests(chip), d2xx::eeprom::kWordCount) << "read once";
    EXPECT_STREQ(record.serialNumber, kSerial);
    record.data.ProductId = 0x6001;
    EXPECT_EQ(FT_EE_Program(handle, &record.data), FT_OK) << "a good read to program from";
    EXPECT_EQ(bench->eeprom(chip), testsupport::UpgradedImage(ControllerImage()));
    EXPECT_EQ(FT_Close(handle), FT_OK);

    Image corrupt = ControllerImage();
    corrupt[0x20] ^= 0x40;
    const ChipId bad = bench->plug(corrupt);
    bench->unplug(chip);
    ASSERT_EQ(Count(), 1u);
    ASSERT_EQ(OpenBy(FT_OPEN_BY_DESCRIPTION, Listed(0, FT_OPEN_BY_DESCRIPTION), handle), FT_OK);
    record.clear();
    EXPECT_EQ(d2xx::core::readRecordAndImage(handle, &record.data, image), FT_EEPROM_READ_FAILED);
    EXPECT_EQ(image, corrupt);
    EXPECT_EQ(FT_EE_Program(handle, &record.data), FT_EEPROM_READ_FAILED)
        << "nothing to program from";
    bench->unplug(bad);
    EXPECT_EQ(d2xx::core::readRecordAndImage(handle, &record.data, image), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(image, std::nullopt);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

TEST_F(Conformance, OpensByLocationTheDeviceThere) {
    const ChipId first = bench->plug(testsupport::UnrelatedCableImage());
    const ChipId second = bench->plug(ControllerImage());
    FT_HANDLE handle = nullptr;
    // 0 names no place, whatever a backend lists.
    EXPECT_EQ(FT_OpenEx(argument(0), FT_OPEN_BY_LOCATION, &handle), FT_DEVICE_NOT_FOUND);
    if (bench->location(second) == 0) {
        GTEST_SKIP() << "this backend cannot tell where a device is plugged in";
    }
    EXPECT_NE(bench->location(first), bench->location(second));
    ASSERT_EQ(FT_OpenEx(argument(bench->location(second)), FT_OPEN_BY_LOCATION, &handle), FT_OK);
    RecordBuffers record;
    ASSERT_EQ(FT_EE_Read(handle, &record.data), FT_OK);
    EXPECT_STREQ(record.serialNumber, kSerial);
    FT_HANDLE again = nullptr;
    EXPECT_EQ(FT_OpenEx(argument(bench->location(second)), FT_OPEN_BY_LOCATION, &again),
              FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(FT_Close(handle), FT_OK);
    EXPECT_EQ(FT_OpenEx(argument(bench->location(second) + 1), FT_OPEN_BY_LOCATION, &again),
              FT_DEVICE_NOT_FOUND);
}

TEST_F(Conformance, AnotherFtdiChipIsListedAfterTheControllersAndItsEepromIsNeverTouched) {
    OtherDevice ft2232h;
    const ChipId other = bench->plugOther(ft2232h);
    const ChipId controller = bench->plug(ControllerImage());

    // Listed, controllers first: a program that names the first device names
    // the controller.
    ASSERT_EQ(Count(), 2u);
    EXPECT_EQ(Listed(0, FT_OPEN_BY_SERIAL_NUMBER), kSerial);
    const auto list = InfoList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, 0x0403D4C0u);
    EXPECT_EQ(list[0].type, DWORD{FT_DEVICE_232R});
    EXPECT_EQ(list[0].serial, kSerial);
    EXPECT_EQ(list[1].id, 0x04036010u);
    EXPECT_EQ(list[1].type, DWORD{FT_DEVICE_2232H});
    EXPECT_EQ(list[1].flags & FT_FLAGS_OPENED, 0u);

    // The controller is upgraded; the other chip gets no EEPROM request.
    const FT_HANDLE handle = OpenSerial();
    ASSERT_EQ(Upgrade(handle), FT_OK);
    EXPECT_EQ(ChangedBytes(ControllerImage(), bench->eeprom(controller)), kProductIdAndChecksum);
    EXPECT_EQ(bench->eepromRequests(other), 0u);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

TEST_F(Conformance, AChipOfAnotherKindIsNeitherReadNorWrittenByFt232rRules) {
    // An FT232BM with a controller's ids and serial number: its EEPROM has
    // another layout.
    OtherDevice ft232bm;
    ft232bm.productId = 0xD4C0;
    ft232bm.bcdDevice = 0x0400;
    ft232bm.description = "USB Temperature Controller";
    ft232bm.serialNumber = kSerial;
    const ChipId chip = bench->plugOther(ft232bm);
    EXPECT_EQ(InfoList().at(0).type, DWORD{FT_DEVICE_BM});
    const FT_HANDLE handle = OpenSerial();
    ASSERT_NE(handle, nullptr);
    RecordBuffers record;
    EXPECT_EQ(FT_EE_Read(handle, &record.data), FT_NOT_SUPPORTED);
    WORD word = 0;
    EXPECT_EQ(FT_ReadEE(handle, 2, &word), FT_NOT_SUPPORTED);
    EXPECT_EQ(d2xx::core::writeWord(handle, 2, 0x6001), FT_NOT_SUPPORTED);
    record.data.ProductId = 0x6001;
    EXPECT_NE(FT_EE_Program(handle, &record.data), FT_OK);
    EXPECT_EQ(bench->eepromRequests(chip), 0u);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

TEST_F(Conformance, ADeviceTheSystemRefusesIsListedAsSuchAndStopsNothing) {
    const ChipId refusedOther = bench->plugOther(OtherDevice{});
    bench->refuseOpen(refusedOther);
    const ChipId refused = bench->plug(ControllerImage());
    bench->refuseOpen(refused);

    // Listing goes on; the refused controller is flagged, with why.
    EXPECT_EQ(Count(), 2u);
    const auto list = InfoList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, 0x0403D4C0u);
    EXPECT_NE(list[0].flags & FT_FLAGS_OPENED, 0u);
    EXPECT_TRUE(d2xx::core::listedRefusal(0));
    // The other device is not opened to find out.
    EXPECT_EQ(list[1].id, 0x04036010u);

    // It could be the controller asked for: "cannot open", not "not there",
    // and why.
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(OpenBy(FT_OPEN_BY_SERIAL_NUMBER, kSerial, handle), FT_DEVICE_NOT_OPENED);
    const auto why = d2xx::core::lastRefusal();
    ASSERT_TRUE(why);
    EXPECT_EQ(why->productId, 0xD4C0);

    // A controller plugged in beside them opens and upgrades.
    const ChipId usable = bench->plug(ControllerImage());
    handle = OpenSerial();
    ASSERT_EQ(Upgrade(handle), FT_OK);
    EXPECT_EQ(ChangedBytes(ControllerImage(), bench->eeprom(usable)), kProductIdAndChecksum);
    EXPECT_EQ(bench->eepromRequests(refused), 0u);
    EXPECT_EQ(bench->eepromRequests(refusedOther), 0u);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

TEST_F(Conformance, ReadsWordsAndTheRecordAsTheChipHoldsThem) {
    bench->plug(ControllerImage());
    const FT_HANDLE handle = OpenSerial();
    Image words{};
    for (DWORD offset = 0; offset < d2xx::eeprom::kWordCount; ++offset) {
        WORD value = 0;
        ASSERT_EQ(FT_ReadEE(handle, offset, &value), FT_OK);
        words[2 * offset] = static_cast<std::uint8_t>(value & 0xFF);
        words[2 * offset + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    EXPECT_EQ(words, ControllerImage());
    WORD value = 0;
    EXPECT_EQ(FT_ReadEE(handle, d2xx::eeprom::kWordCount, &value), FT_INVALID_PARAMETER);

    RecordBuffers record;
    ASSERT_EQ(FT_EE_Read(handle, &record.data), FT_OK);
    EXPECT_EQ(record.data.VendorId, 0x0403);
    EXPECT_EQ(record.data.ProductId, 0xD4C0);
    EXPECT_STREQ(record.manufacturer, "Quorvex");
    EXPECT_STREQ(record.description, "USB Temperature Controller");
    EXPECT_STREQ(record.serialNumber, kSerial);
    // No program without a good read on the handle.
    EXPECT_EQ(FT_Close(handle), FT_OK);
    const FT_HANDLE fresh = OpenSerial();
    record.data.ProductId = 0x6001;
    EXPECT_EQ(FT_EE_Program(fresh, &record.data), FT_EEPROM_READ_FAILED);
    EXPECT_EQ(FT_Close(fresh), FT_OK);
}

// What a write of the upgrade meets: the chip stalls it (the backend's own
// answer to a stall), or, on its way through the fault backend, it is
// stalled, or the device is pulled out as it goes.
enum class WriteFaultKind { ChipStalls, StalledOnTheWay, Unplug };

struct WriteFault {
    const char* name;
    std::size_t passBefore;
    WriteFaultKind fault;
    FT_STATUS status;
    std::vector<std::size_t> changed;  // bytes that differ from the image read
};

class ProgramUnderFault : public Conformance, public ::testing::WithParamInterface<WriteFault> {};

// The writes of an upgrade: the id pair (words 2 and 3) then the checksum
// pair (62 and 63), each pair's even word sent twice (ee_program.cpp).
// Whatever a fault does, the chip ends as read, exactly upgraded, or with
// the id written under the old checksum, the one state between the pairs
// that the next upgrade finishes.
TEST_P(ProgramUnderFault, EndsAsReadUpgradedOrCutShortAsARecognisedState) {
    using d2xx::faults::FaultyBackend;
    const WriteFault& c = GetParam();
    const ChipId chip = bench->plug(ControllerImage());
    const FT_HANDLE handle = OpenSerial();
    switch (c.fault) {
        case WriteFaultKind::ChipStalls:
            bench->stallWrite(chip, c.passBefore);
            break;
        case WriteFaultKind::StalledOnTheWay:
            faults->failRequest(FaultyBackend::Request::Write, c.passBefore,
                                FaultyBackend::Fault::Stalled);
            break;
        case WriteFaultKind::Unplug:
            faults->onUnplug([&] { bench->unplug(chip); });
            faults->failRequest(FaultyBackend::Request::Write, c.passBefore,
                                FaultyBackend::Fault::Unplug);
            break;
    }
    EXPECT_EQ(Upgrade(handle), c.status);
    EXPECT_EQ(ChangedBytes(ControllerImage(), bench->eeprom(chip)), c.changed);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ProgramUnderFault,
    ::testing::Values(
        WriteFault{"RefusedOnceIsSentAgain", 1, WriteFaultKind::ChipStalls, FT_OK,
                   kProductIdAndChecksum},
        WriteFault{"StalledOnTheWayOnceIsSentAgain", 4, WriteFaultKind::StalledOnTheWay, FT_OK,
                   kProductIdAndChecksum},
        WriteFault{"UnpluggedAtTheFirstWrite", 0, WriteFaultKind::Unplug, FT_DEVICE_NOT_FOUND, {}},
        WriteFault{
            "UnpluggedAtTheChecksumPair", 3, WriteFaultKind::Unplug, FT_DEVICE_NOT_FOUND, {4, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// What the backend answers reaches the caller as it is: a listing that
// fails, an open the system refuses, a read request that stalls every
// time, a device pulled out in the middle of a read. Nothing is written.
TEST_F(Conformance, TheBackendsFailuresReachTheCallerAndWriteNothing) {
    using d2xx::faults::FaultyBackend;
    const ChipId chip = bench->plug(ControllerImage());
    DWORD count = 0;

    faults->failNextEnumerate(FT_IO_ERROR);
    EXPECT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_IO_ERROR);
    faults->failNextEnumerate(FT_INSUFFICIENT_RESOURCES);
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(OpenBy(FT_OPEN_BY_SERIAL_NUMBER, kSerial, handle), FT_INSUFFICIENT_RESOURCES);

    faults->failNextOpen(FT_DEVICE_NOT_OPENED, {d2xx::Refusal::Cause::Busy, "held"});
    EXPECT_EQ(OpenBy(FT_OPEN_BY_SERIAL_NUMBER, kSerial, handle), FT_DEVICE_NOT_OPENED);
    ASSERT_TRUE(d2xx::core::lastRefusal().has_value());
    EXPECT_EQ(d2xx::core::lastRefusal()->refusal.cause, d2xx::Refusal::Cause::Busy);

    handle = OpenSerial();
    ASSERT_NE(handle, nullptr);
    // Word 5 stalls on every attempt: the read fails, and no good read is
    // left to program from.
    for (int attempt = 0; attempt < d2xx::eeprom::kAttempts; ++attempt) {
        faults->failRequest(FaultyBackend::Request::Read, 5, FaultyBackend::Fault::Stalled);
    }
    RecordBuffers record;
    EXPECT_EQ(FT_EE_Read(handle, &record.data), FT_EEPROM_READ_FAILED);
    record.data.ProductId = 0x6001;
    EXPECT_EQ(FT_EE_Program(handle, &record.data), FT_EEPROM_READ_FAILED);

    faults->clear();
    faults->onUnplug([&] { bench->unplug(chip); });
    faults->failRequest(FaultyBackend::Request::Read, 10, FaultyBackend::Fault::Unplug);
    EXPECT_EQ(FT_EE_Read(handle, &record.data), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(bench->eeprom(chip), ControllerImage());
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

}  // namespace
}  // namespace conformance
