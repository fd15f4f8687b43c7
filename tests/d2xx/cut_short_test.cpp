// Which wrong-checksum images a read takes for an upgrade of ours cut
// short: each state a lost or torn write of the upgrade leaves, on one of
// the controllers, and the same states on images that are not the
// controllers' (another maker's device, another FTDI serial number, another
// vendor id), which are never taken for one.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "chip_images.h"
#include "controller_image.h"
#include "ee_image.h"

namespace {

namespace eeprom = d2xx::eeprom;
using eeprom::Image;

void setWord(Image& image, std::size_t index, std::uint16_t value) {
    image[2 * index] = static_cast<std::uint8_t>(value & 0xFF);
    image[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The states an upgrade of `old` (0xD4C0 in word 2) leaves behind when a
// write is lost or cut off.
struct CutShort {
    const char* name;
    std::function<Image(const Image& old)> make;
};

Image upgraded(const Image& old) { return testsupport::UpgradedImage(old); }

const CutShort kStates[] = {
    {"the new id under the old checksum",
     [](const Image& old) { return testsupport::InterruptedImage(old); }},
    {"word 2 torn under the old checksum",
     [](const Image& old) {
         Image image = old;
         setWord(image, 2, 0xFFFF);
         return image;
     }},
    {"the id pair torn under the old checksum",
     [](const Image& old) {
         Image image = old;
         setWord(image, 2, 0x4000);
         setWord(image, 3, 0x0400);
         return image;
     }},
    {"the old id under the new checksum",
     [](const Image& old) {
         Image image = upgraded(old);
         setWord(image, 2, 0xD4C0);
         return image;
     }},
    {"word 62 holding the new id under the new checksum",
     [](const Image& old) {
         Image image = upgraded(old);
         setWord(image, 62, 0x6001);
         return image;
     }},
};

struct Stranger {
    const char* name;
    Image old;  // with 0xD4C0 in word 2, so that every state can be built from it
};

Image withOldId(Image image) {
    setWord(image, 2, 0xD4C0);
    eeprom::sealChecksum(image);
    return image;
}

TEST(CutShort, EachStateOfAControllerIsReadAsTheControllerBeforeTheUpgrade) {
    const Image old = testsupport::ControllerImage();
    for (const CutShort& state : kStates) {
        SCOPED_TRACE(state.name);
        const Image chip = state.make(old);
        ASSERT_NE(eeprom::checksum(chip), eeprom::word(chip, 63)) << "a wrong checksum";
        const auto before = eeprom::imageBeforeInterruptedUpgrade(chip);
        ASSERT_TRUE(before.has_value());
        EXPECT_EQ(*before, old);
        EXPECT_TRUE(eeprom::isInterruptedUpgradeOf(chip, "Q1000001"));
        EXPECT_FALSE(eeprom::isInterruptedUpgradeOf(chip, "Q1000002"));
    }
}

TEST(CutShort, NoStateIsTakenForOneOnADeviceThatIsNotAController) {
    const Stranger strangers[] = {
        {"another maker's device", withOldId(testsupport::AcmeSensorImage())},
        {"an FTDI device with its own serial number",
         d2xx::sim::makeControllerImage({.serial = "FT5K2QXA"})},
        {"the controllers' serial number under another vendor id",
         d2xx::sim::makeControllerImage({.vendorId = 0x1234})},
    };
    for (const Stranger& stranger : strangers) {
        for (const CutShort& state : kStates) {
            SCOPED_TRACE(std::string(stranger.name) + ": " + state.name);
            const Image chip = state.make(stranger.old);
            EXPECT_EQ(eeprom::imageBeforeInterruptedUpgrade(chip), std::nullopt);
            std::optional<eeprom::GoodRead> good;
            EXPECT_EQ(eeprom::makeGoodRead(chip, good), FT_EEPROM_READ_FAILED);
            EXPECT_FALSE(good.has_value());
        }
    }
}

// The review's case: a wrong checksum word that happens to be the one the
// first state expects. It was "finished" into 1234:6001 before.
TEST(CutShort, AForeignImageWhoseBadChecksumFitsTheFirstStateIsRefused) {
    const Image acme = testsupport::AcmeSensorLookingCutShort();
    ASSERT_NE(eeprom::checksum(acme), eeprom::word(acme, 63));

    std::optional<eeprom::GoodRead> good;
    EXPECT_EQ(eeprom::makeGoodRead(acme, good), FT_EEPROM_READ_FAILED);
    EXPECT_FALSE(eeprom::isInterruptedUpgradeOf(acme, "A7K3Q9ZX"));
}

// The true word 62 is solved from the checksum, so whatever a maker keeps
// there comes back exactly; a word 62 merely erased could equally be a tear
// under the old checksum, and is not taken.
TEST(CutShort, AStaleWord62IsSolvedExactlyAndAnErasedOneIsNotGuessed) {
    Image old = testsupport::ControllerImage();
    setWord(old, 62, 0x1234);  // user data after the strings
    eeprom::sealChecksum(old);
    eeprom::Decoded decoded;
    ASSERT_EQ(eeprom::decode(old, decoded), FT_OK);

    Image stale = upgraded(old);
    setWord(stale, 62, 0x6001);
    EXPECT_EQ(eeprom::imageBeforeInterruptedUpgrade(stale), old);

    Image erased = upgraded(old);
    setWord(erased, 62, 0xFFFF);
    EXPECT_EQ(eeprom::imageBeforeInterruptedUpgrade(erased), std::nullopt);
}

// Damage anywhere else is no upgrade cut short, whatever its two ids say.
TEST(CutShort, DamageOutsideTheWordsTheUpgradeWritesIsNeverForgiven) {
    const Image old = testsupport::ControllerImage();
    for (const Image& base : {old, upgraded(old)}) {
        for (std::size_t at = 0; at < 0x7C; ++at) {
            if (at >= 4 && at < 8) continue;  // the id pair
            Image damaged = base;
            damaged[at] ^= 0x10;
            EXPECT_EQ(eeprom::imageBeforeInterruptedUpgrade(damaged), std::nullopt)
                << "byte " << at;
        }
    }
}

}  // namespace
