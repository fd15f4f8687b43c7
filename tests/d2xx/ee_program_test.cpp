// The shared read/program order on a scripted chip: how often a request is
// sent, what is never retried, and the order a failed change is undone in.
#include "ee_program.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "controller_image.h"

namespace {

namespace eeprom = d2xx::eeprom;
using eeprom::Image;

// A chip that stores each word at once and answers with scripted statuses
// (queued per address, for reads and writes separately; FT_OK serves the
// request) before serving.
class ScriptedPort : public eeprom::WordPort {
public:
    explicit ScriptedPort(Image image) : image_(image) {}

    FT_STATUS readWord(std::uint16_t address, std::uint16_t& value) override {
        ++reads[address];
        if (const auto status = take(readAnswers, address); status && *status != FT_OK) {
            return *status;
        }
        value = eeprom::word(image_, address);
        if (garbleNextReadOf == address) {
            value ^= 0x0100;
            garbleNextReadOf = -1;
        }
        return FT_OK;
    }
    FT_STATUS writeWord(std::uint16_t address, std::uint16_t value) override {
        writes.emplace_back(address, value);
        if (const auto status = take(writeAnswers, address); status && *status != FT_OK) {
            return *status;
        }
        image_[2 * address] = static_cast<std::uint8_t>(value & 0xFF);
        image_[2 * address + 1] = static_cast<std::uint8_t>(value >> 8);
        return FT_OK;
    }

    std::map<std::uint16_t, std::deque<FT_STATUS>> readAnswers, writeAnswers;
    std::map<std::uint16_t, int> reads;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> writes;
    int garbleNextReadOf = -1;
    const Image& image() const { return image_; }

private:
    static std::optional<FT_STATUS> take(std::map<std::uint16_t, std::deque<FT_STATUS>>& answers,
                                         std::uint16_t address) {
        auto& queue = answers[address];
        if (queue.empty()) return std::nullopt;
        const FT_STATUS status = queue.front();
        queue.pop_front();
        return status;
    }
    Image image_;
};

class SharedProgram : public ::testing::Test {
protected:
    void SetUp() override { eeprom::setRetryPause(std::chrono::microseconds(0)); }
    void TearDown() override { eeprom::setRetryPause(eeprom::kRetryPause); }
};

TEST_F(SharedProgram, ARequestIsSentAtMostThreeTimesAndAnUnpluggedChipOnce) {
    struct Case {
        std::deque<FT_STATUS> answers;
        FT_STATUS expected;
        int sent;
    };
    const Case cases[] = {
        {{FT_EEPROM_READ_FAILED, FT_IO_ERROR}, FT_OK, 3},
        {{FT_EEPROM_READ_FAILED, FT_EEPROM_READ_FAILED, FT_IO_ERROR}, FT_IO_ERROR, 3},
        {{FT_DEVICE_NOT_FOUND}, FT_DEVICE_NOT_FOUND, 1},
        {{FT_IO_ERROR, FT_DEVICE_NOT_FOUND}, FT_DEVICE_NOT_FOUND, 2},
    };
    for (const auto& c : cases) {
        ScriptedPort port(d2xx::sim::makeControllerImage());
        port.readAnswers[5] = c.answers;
        Image out{};
        EXPECT_EQ(eeprom::readImage(port, out), c.expected);
        EXPECT_EQ(port.reads[5], c.sent);
    }
}

TEST_F(SharedProgram, AReadBackThatDisagreesUndoesTheChangeLastPairFirst) {
    const Image original = d2xx::sim::makeControllerImage();
    const Image target = d2xx::sim::makeControllerImage({.productId = 0x6001});
    ScriptedPort port(original);
    // Both pairs land, but the read-back of word 2 comes back wrong.
    port.garbleNextReadOf = 2;

    EXPECT_EQ(eeprom::programImage(port, original, target), FT_EEPROM_WRITE_FAILED);
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected = {
        {2, 0x6001},
        {3, eeprom::word(target, 3)},
        {62, 0},
        {63, eeprom::word(target, 63)},
        // undone: the checksum pair first, so the chip never holds the old
        // id under the new checksum
        {62, 0},
        {63, eeprom::word(original, 63)},
        {2, 0xD4C0},
        {3, eeprom::word(original, 3)}};
    EXPECT_EQ(port.writes, expected);
    EXPECT_EQ(port.image(), original);
}

TEST_F(SharedProgram, AnUndoStepThatFailsEndsTheUndoing) {
    const Image original = d2xx::sim::makeControllerImage();
    const Image target = d2xx::sim::makeControllerImage({.productId = 0x6001});
    ScriptedPort port(original);
    port.garbleNextReadOf = 2;
    // The checksum pair cannot be put back: the id pair must stay as it is,
    // or the chip would hold the old id under the new checksum.
    port.writeAnswers[62] = {FT_OK, FT_DEVICE_NOT_FOUND};

    EXPECT_EQ(eeprom::programImage(port, original, target), FT_EEPROM_WRITE_FAILED);
    EXPECT_EQ(port.writes.size(), 5u);
    EXPECT_EQ(port.image(), target);
}

}  // namespace
