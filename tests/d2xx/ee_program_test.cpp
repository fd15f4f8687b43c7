// The shared read/program order on a scripted chip: how often a request is
// sent, what is never retried, and the order a failed change is undone in.
#include "ee_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "chip_images.h"
#include "controller_image.h"
#include "record_buffers.h"

namespace {

namespace eeprom = d2xx::eeprom;
using eeprom::Image;

// A chip that stores each word at once and answers with scripted statuses
// (queued per address, for reads and writes separately; FT_OK serves the
// request) before serving. Its latency timer starts at 16 ms; its reads
// ("Lget") and settings ("Lset" and the value in hex) answer scripted
// statuses too. It logs every request in order.
class ScriptedPort : public eeprom::WordPort {
public:
    explicit ScriptedPort(Image image) : image_(image) {}

    FT_STATUS readWord(std::uint16_t address, std::uint16_t& value) override {
        log.push_back("R" + std::to_string(address));
        ++reads[address];
        if (const auto status = take(readAnswers, address); status && *status != FT_OK) {
            return *status;
        }
        value = eeprom::word(image_, address);
        if (garbledReads[address].count(reads[address]) > 0) value ^= 0x0100;
        return FT_OK;
    }
    FT_STATUS writeWord(std::uint16_t address, std::uint16_t value) override {
        log.push_back("W" + std::to_string(address));
        writes.emplace_back(address, value);
        if (const auto status = take(writeAnswers, address); status && *status != FT_OK) {
            return *status;
        }
        image_[2 * address] = static_cast<std::uint8_t>(value & 0xFF);
        image_[2 * address + 1] = static_cast<std::uint8_t>(value >> 8);
        return FT_OK;
    }
    FT_STATUS readLatencyTimer(std::uint8_t& milliseconds) override {
        log.push_back("Lget");
        const FT_STATUS status = take(latencyAnswers, kGet).value_or(FT_OK);
        if (status == FT_OK) milliseconds = latency;
        return status;
    }
    FT_STATUS writeLatencyTimer(std::uint8_t milliseconds) override {
        std::ostringstream entry;
        entry << "Lset" << std::hex << int{milliseconds};
        log.push_back(entry.str());
        const FT_STATUS status = take(latencyAnswers, kSet).value_or(FT_OK);
        if (status == FT_OK) latency = milliseconds;
        return status;
    }

    static constexpr std::uint16_t kGet = 0;
    static constexpr std::uint16_t kSet = 1;
    std::map<std::uint16_t, std::deque<FT_STATUS>> readAnswers, writeAnswers, latencyAnswers;
    std::uint8_t latency = 16;
    std::map<std::uint16_t, int> reads;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> writes;
    std::vector<std::string> log;
    // Per address, the reads of that word (from 1) that come back with a bit
    // flipped and a good status.
    std::map<std::uint16_t, std::set<int>> garbledReads;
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

class SharedProgram : public ::testing::Test {};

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

TEST_F(SharedProgram, AReadThatDoesNotDecodeIsReadAgain) {
    const Image original = d2xx::sim::makeControllerImage();
    struct Case {
        const char* name;
        std::set<int> garbled;  // reads of word 5 that come back wrong
        FT_STATUS expected;
        int sent;
    };
    const Case cases[] = {
        {"one word wrong once", {1}, FT_OK, 2},
        {"twice", {1, 2}, FT_OK, 3},
        {"on every read: a bad checksum", {1, 2, 3}, FT_EEPROM_READ_FAILED, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPort port(original);
        port.garbledReads[5] = c.garbled;
        d2xx::testing::RecordBuffers record;
        std::optional<eeprom::GoodRead> read;
        EXPECT_EQ(eeprom::readRecord(port, record.data, read), c.expected);
        EXPECT_EQ(port.reads[5], c.sent);
        EXPECT_EQ(read.has_value(), c.expected == FT_OK);
    }
}

TEST_F(SharedProgram, AReadBackThatDisagreesIsReadAgainThenTheChangeUndoneLastPairFirst) {
    const Image original = d2xx::sim::makeControllerImage();
    const Image target = d2xx::sim::makeControllerImage({.productId = 0x6001});
    ScriptedPort port(original);
    // Both pairs land and are confirmed, but every read-back of word 2 (its
    // reads 3 to 5: the first is the check before writing, the second
    // confirms the pair) comes back wrong.
    port.garbledReads[2] = {3, 4, 5};

    EXPECT_EQ(eeprom::programImage(port, original, target), FT_EEPROM_WRITE_FAILED);
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected = {
        {2, 0x6001},
        {2, 0x6001},
        {3, eeprom::word(target, 3)},
        {62, 0},
        {62, 0},
        {63, eeprom::word(target, 63)},
        // undone: the checksum pair first, so the chip never holds the old
        // id under the new checksum
        {62, 0},
        {62, 0},
        {63, eeprom::word(original, 63)},
        {2, 0xD4C0},
        {2, 0xD4C0},
        {3, eeprom::word(original, 3)}};
    EXPECT_EQ(port.writes, expected);
    EXPECT_EQ(port.reads[0], 3);  // the whole image, three times
    EXPECT_EQ(port.image(), original);

    // Wrong once: read again, and the change stands.
    ScriptedPort once(original);
    once.garbledReads[2] = {3};
    EXPECT_EQ(eeprom::programImage(once, original, target), FT_OK);
    EXPECT_EQ(once.reads[0], 2);
    EXPECT_EQ(once.image(), target);
}

TEST_F(SharedProgram, AnUndoStepThatFailsEndsTheUndoing) {
    const Image original = d2xx::sim::makeControllerImage();
    const Image target = d2xx::sim::makeControllerImage({.productId = 0x6001});
    ScriptedPort port(original);
    port.garbledReads[2] = {3, 4, 5};
    // The checksum pair cannot be put back: the id pair must stay as it is,
    // or the chip would hold the old id under the new checksum.
    port.writeAnswers[62] = {FT_OK, FT_OK, FT_DEVICE_NOT_FOUND};

    EXPECT_EQ(eeprom::programImage(port, original, target), FT_EEPROM_WRITE_FAILED);
    EXPECT_EQ(port.writes.size(), 7u);
    EXPECT_EQ(port.image(), target);
}

TEST_F(SharedProgram, EachPairIsReadBeforeAndAfterItIsWrittenWithTheLatencyTimerAt0x77) {
    const Image original = d2xx::sim::makeControllerImage();
    const Image target = d2xx::sim::makeControllerImage({.productId = 0x6001});
    ScriptedPort port(original);

    ASSERT_EQ(eeprom::programImage(port, original, target), FT_OK);
    // Each even word twice before its odd partner: one lost write of it
    // still leaves it in the chip's latch.
    std::vector<std::string> expected = {"Lget", "Lset77", "Lget", "R2",  "R3",  "W2",
                                         "W2",   "W3",     "R2",   "R3",  "R62", "R63",
                                         "W62",  "W62",    "W63",  "R62", "R63"};
    for (int address = 0; address < 64; ++address)
        expected.push_back("R" + std::to_string(address));
    expected.push_back("Lset10");  // put back as it was read
    EXPECT_EQ(port.log, expected);
    EXPECT_EQ(port.latency, 16);
    EXPECT_EQ(port.image(), target);
    EXPECT_EQ(eeprom::plannedRequests(original, target), expected.size() - 4);
}

// The read a change is planned from may be wrong with a good status, in
// two words whose errors cancel in the checksum. A pair is written only
// over words that hold what that read found (or what it vouches for).
TEST_F(SharedProgram, APairIsWrittenOnlyOverWhatTheReadFound) {
    const Image original = d2xx::sim::makeControllerImage();
    const Image target = d2xx::sim::makeControllerImage({.productId = 0x6001});
    Image misread = original;  // word 3 as a garbled read would have it
    misread[7] ^= 0x01;
    Image misreadTarget = target;
    misreadTarget[7] ^= 0x01;

    // The id pair's check disagrees three times: nothing is written.
    ScriptedPort port(original);
    EXPECT_EQ(eeprom::programImage(port, misread, misreadTarget), FT_EEPROM_WRITE_FAILED);
    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(port.reads[3], 3);

    // The check itself read wrong once: read again, then written.
    ScriptedPort once(original);
    once.garbledReads[3] = {1};
    EXPECT_EQ(eeprom::programImage(once, original, target), FT_OK);
    EXPECT_EQ(once.image(), target);
}

TEST_F(SharedProgram, AnUnconfirmedPairIsSentAgainWholeAndNeverWrittenPast) {
    const Image original = d2xx::sim::makeControllerImage();
    const Image target = d2xx::sim::makeControllerImage({.productId = 0x6001});
    using Writes = std::vector<std::pair<std::uint16_t, std::uint16_t>>;
    const std::uint16_t oldChecksum = eeprom::word(original, 63);
    const std::uint16_t newChecksum = eeprom::word(target, 63);
    const std::uint16_t bcd = eeprom::word(original, 3);
    struct Case {
        const char* name;
        std::function<void(ScriptedPort&)> arm;
        FT_STATUS expected;
        Writes writes;
        Image after;
    };
    const auto failing = [](std::deque<FT_STATUS>& answers) {
        // The check before writing reads it; from then on it fails.
        answers.assign(13, FT_EEPROM_READ_FAILED);
        answers.front() = FT_OK;
    };
    const Case cases[] = {
        {"id read back wrong once: the pair again, from its even word",
         [](ScriptedPort& p) { p.garbledReads[2] = {2}; },
         FT_OK,
         {{2, 0x6001},
          {2, 0x6001},
          {3, bcd},
          {2, 0x6001},
          {2, 0x6001},
          {3, bcd},
          {62, 0},
          {62, 0},
          {63, newChecksum}},
         target},
        {"odd word refused once: the pair again, from its even word",
         [](ScriptedPort& p) { p.writeAnswers[3] = {FT_EEPROM_WRITE_FAILED}; },
         FT_OK,
         {{2, 0x6001},
          {2, 0x6001},
          {3, bcd},
          {2, 0x6001},
          {2, 0x6001},
          {3, bcd},
          {62, 0},
          {62, 0},
          {63, newChecksum}},
         target},
        // The id pair cannot be read back: it is sent three times, never
        // followed by the checksum pair, then put back (unconfirmed too).
        {"id never readable",
         [&](ScriptedPort& p) { failing(p.readAnswers[2]); },
         FT_EEPROM_WRITE_FAILED,
         {{2, 0x6001},
          {2, 0x6001},
          {3, bcd},
          {2, 0x6001},
          {2, 0x6001},
          {3, bcd},
          {2, 0x6001},
          {2, 0x6001},
          {3, bcd},
          {2, 0xD4C0},
          {2, 0xD4C0},
          {3, bcd},
          {2, 0xD4C0},
          {2, 0xD4C0},
          {3, bcd},
          {2, 0xD4C0},
          {2, 0xD4C0},
          {3, bcd}},
         original},
        // Unplugged at the id's confirming read: nothing more is sent.
        {"unplugged at a confirming read",
         [](ScriptedPort& p) {
             p.readAnswers[3] = {FT_OK, FT_DEVICE_NOT_FOUND};
         },
         FT_DEVICE_NOT_FOUND,
         {{2, 0x6001}, {2, 0x6001}, {3, bcd}},
         testsupport::InterruptedImage(original)},
        // The checksum pair cannot be confirmed: it is put back first, and
        // since that cannot be confirmed either, the id pair stays.
        {"checksum never readable",
         [&](ScriptedPort& p) { failing(p.readAnswers[63]); },
         FT_EEPROM_WRITE_FAILED,
         {{2, 0x6001}, {2, 0x6001}, {3, bcd},          {62, 0}, {62, 0}, {63, newChecksum},
          {62, 0},     {62, 0},     {63, newChecksum}, {62, 0}, {62, 0}, {63, newChecksum},
          {62, 0},     {62, 0},     {63, oldChecksum}, {62, 0}, {62, 0}, {63, oldChecksum},
          {62, 0},     {62, 0},     {63, oldChecksum}},
         testsupport::InterruptedImage(original)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPort port(original);
        c.arm(port);
        EXPECT_EQ(eeprom::programImage(port, original, target), c.expected);
        EXPECT_EQ(port.writes, c.writes);
        EXPECT_EQ(port.image(), c.after);
    }
}

TEST_F(SharedProgram, TheLatencyTimerIsPutBackWheneverItWasReadAndNothingIsWrittenWithoutIt) {
    const Image original = d2xx::sim::makeControllerImage();
    const Image target = d2xx::sim::makeControllerImage({.productId = 0x6001});
    struct Case {
        const char* name;
        std::function<void(ScriptedPort&)> arm;
        const Image* to;
        FT_STATUS expected;
        bool restored;
    };
    const Case cases[] = {
        {"success", [](ScriptedPort&) {}, &target, FT_OK, true},
        {"a pair that never lands",
         [](ScriptedPort& p) { p.writeAnswers[62].assign(3, FT_EEPROM_WRITE_FAILED); }, &target,
         FT_EEPROM_WRITE_FAILED, true},
        {"the timer cannot be set",
         [](ScriptedPort& p) { p.latencyAnswers[ScriptedPort::kSet].assign(3, FT_IO_ERROR); },
         &target, FT_IO_ERROR, true},
        {"the timer cannot be read: not written, nothing to put back",
         [](ScriptedPort& p) { p.latencyAnswers[ScriptedPort::kGet].assign(3, FT_NOT_SUPPORTED); },
         &target, FT_NOT_SUPPORTED, false},
        {"unplugged: nothing more is sent",
         [](ScriptedPort& p) { p.writeAnswers[2] = {FT_DEVICE_NOT_FOUND}; }, &target,
         FT_DEVICE_NOT_FOUND, false},
        {"nothing to write: the timer is not touched either", [](ScriptedPort&) {}, &original,
         FT_OK, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPort port(original);
        c.arm(port);
        EXPECT_EQ(eeprom::programImage(port, original, *c.to), c.expected);
        EXPECT_EQ(std::count(port.log.begin(), port.log.end(), "Lset10"), c.restored ? 1 : 0);
        if (c.restored) {
            EXPECT_EQ(port.log.back(), "Lset10");
        }
        if (c.expected != FT_OK && c.expected != FT_EEPROM_WRITE_FAILED &&
            c.expected != FT_DEVICE_NOT_FOUND) {
            EXPECT_TRUE(port.writes.empty()) << "written without the timer at 0x77";
        }
    }
}

}  // namespace
