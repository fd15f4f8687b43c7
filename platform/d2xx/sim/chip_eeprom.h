// An FT232R's EEPROM as every chip model here serves it: the 64 cells, how
// a write reaches them under each behaviour a chip may have, the serial
// engine's latency timer, and the faults a request can meet. The simulated
// bus, the USB emulator, the page's scripted browser and the simulated
// FTD2XX.DLL all keep their chip's EEPROM in one of these.
//
// What is documented, and what is assumed:
//  - Documented: the requests. A word is read with vendor request 0x90 and
//    written with 0x91, the word in wValue and its address in wIndex (the
//    Linux kernel's drivers/usb/serial/ftdi_sio.h names both and 0x92,
//    erase, and its driver reads the FT232R's CBUS setting, word 0x0A, that
//    way; libftdi's ftdi.c sends them the same way). libftdi notes that the
//    FT232R cannot erase ("not supported on FT232R/FT245R according to the
//    MProg manual"). The layout: the product id in word 2, the release
//    number in word 3 (libftdi's doc/EEPROM-structure), the checksum in the
//    last word (libftdi's ftdi.c), the user area after the strings up to
//    word 62 (the vendor's FT232R datasheet and EEPROM notes). The latency
//    timer's requests, 0x09 and 0x0A, and its default of 16 ms (ftdi_sio.h;
//    the datasheet). FTDI publishes neither the EEPROM requests nor how the
//    chip carries out a write.
//  - Reported, not documented (each model below names its report):
//     - genuine FT232R parts write the EEPROM in 32-bit units, an even word
//       held until its odd partner comes (an analysis of the vendor's
//       Windows driver posted to a public hackerspace list, October 2014);
//     - compatible (clone) parts store each word as it comes (the same
//       post; a public virtual FTDI device in an FTDI library's test suite
//       does the same);
//     - an odd word written alone still commits something on genuine parts,
//       the post does not say what lands in the even cell;
//     - a commit made while the latency timer is not 0x77 stores the bitwise
//       AND of the old and the new words (a public hardware project's notes
//       on FT232R EEPROM programming, on a presumably genuine part; programs
//       that write the EEPROM set the timer to 0x77 first, after the vendor's
//       application note AN_105, as a libftdi list thread of 2009 cites it).
//  - Assumed, since nothing here can check it without hardware: the latch's
//    value at power-up (try several); that reads never touch the latch;
//    every model marked assumed below; and a torn write (power lost while a
//    cell is programmed) leaving that cell erased, the AND of old and new,
//    half old and half new, or random (EEPROM physics, nothing FTDI-specific).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "ee_bytes.h"

namespace d2xx::sim {

// How the chip carries out a write, and how it answers a read.
enum class ChipModel {
    // Reported for genuine parts: an even word is latched with its address,
    // and the odd word of the same pair commits both. After a lost even
    // write nothing is latched for that pair, so the odd word stores only
    // itself.
    PairLatch,
    // Assumed: one latch register. An even write loads it; an odd write
    // commits it into the even cell and itself into the odd cell, so after
    // a lost even write the odd word commits whatever the register last
    // held: the previous pair's even word, or its power-up value.
    LatchRegister,
    // Assumed: the latch register, set to 0xFFFF after each commit.
    LatchRegisterCleared,
    // Reported that an odd word alone still commits something; assumed what:
    // the pair latch, and an odd write with no even word latched for it
    // stores 0xFFFF in the even cell.
    PairErasesEven,
    // Reported for compatible parts: each word is stored as it comes.
    EachWord,
    // Assumed: an even word is stored at once; an odd word waits, and is
    // stored with the next write, or once the chip has served a few more
    // requests; reads see it meanwhile, and power lost before that loses it.
    EvenAtOnce,
    // Reported for a genuine part: the pair latch, and a commit made while
    // the latency timer is not 0x77 stores the AND of each cell's old word
    // and the new one.
    AndUnlessLatency77,
    // Assumed: for a moment after a commit (the next request), reads answer
    // what the cells held before it.
    BusyReadsOld,
    // Assumed: for a moment after a commit (the next request), every request
    // stalls.
    BusyStalls,
    // Assumed: reads answer a copy of the cells taken at power-up.
    ReadsPowerUpCopy,
    // Assumed: reads answer a copy in RAM that every write acknowledged
    // updates, even one the cells lose; the cells commit as the pair latch.
    ReadsShadowCopy,
};

// Every model, in the order above.
inline constexpr ChipModel kChipModels[] = {
    ChipModel::PairLatch,          ChipModel::LatchRegister,   ChipModel::LatchRegisterCleared,
    ChipModel::PairErasesEven,     ChipModel::EachWord,        ChipModel::EvenAtOnce,
    ChipModel::AndUnlessLatency77, ChipModel::BusyReadsOld,    ChipModel::BusyStalls,
    ChipModel::ReadsPowerUpCopy,   ChipModel::ReadsShadowCopy,
};

// Whether a chip of this model confirms a pair as it is written: on a busy
// chip the read that confirms a write always follows a fresh commit, and
// a chip that reads a copy taken at power-up never shows a write before it
// is plugged in again. (A busy chip that reads the old word does confirm a
// pair sent a second time, the word before that commit being the new one
// already; one fault more and the pair is given up.)
constexpr bool confirmsWrites(ChipModel model) {
    return model != ChipModel::BusyReadsOld && model != ChipModel::BusyStalls &&
           model != ChipModel::ReadsPowerUpCopy;
}

// The chip's EEPROM requests, for counting and arming faults.
enum class Request { EepromRead, EepromWrite, Any };

// What a request can meet.
enum class Fault {
    Stalled,         // not done, and the answer says so (a stall)
    DoneButStalled,  // done, but the answer says it failed
    Lost,            // acknowledged, not done: a write neither stored nor latched
                     // (a read so met is served as usual)
    Unplug,          // the chip is unplugged before the request
    UnplugAfter,     // the chip is unplugged just after the request was done
    Garbled,         // a read answered with wrong data and a good status (a
                     // write so met is served as usual)
    Torn,            // power is lost while the request's cells are programmed:
                     // each ends as the chip's TearPattern, and the chip is
                     // unplugged (a read so met is an unplug)
};

// What a torn write leaves in each cell it was programming.
enum class TearPattern {
    Erased,     // 0xFFFF
    AndOldNew,  // the bitwise AND of the old word and the new one
    HalfNew,    // the new low byte, the old high byte
    Random,     // anything (a fixed-seed draw)
};
inline constexpr TearPattern kTearPatterns[] = {TearPattern::Erased, TearPattern::AndOldNew,
                                                TearPattern::HalfNew, TearPattern::Random};

const char* name(ChipModel model);
const char* name(Fault fault);
const char* name(TearPattern pattern);

class ChipEeprom {
public:
    // The latch's power-up value when none is given: an erased word.
    static constexpr std::uint16_t kErasedWord = 0xFFFF;
    // What a garbled read flips in the word it answers.
    static constexpr std::uint16_t kGarbleMask = 0x0100;
    // The latency timer at power-up, in milliseconds.
    static constexpr std::uint8_t kPowerUpLatency = 16;
    // The latency timer the EEPROM's writes need.
    static constexpr std::uint8_t kWriteLatency = 0x77;
    // How many requests a held odd word waits at most (EvenAtOnce).
    static constexpr std::size_t kHeldRequests = 8;

    explicit ChipEeprom(const eeprom::Image& image = {}, ChipModel model = ChipModel::PairLatch,
                        std::uint16_t powerUpLatch = kErasedWord);

    enum class Outcome { Done, Stalled, Unplugged };
    struct Answer {
        Outcome outcome = Outcome::Done;
        std::uint16_t value = 0;  // a read's word, when done
        bool reached = false;     // the chip took the request, whatever it answered
    };

    // One request, meeting the fault armed for it if any. Words 64..127
    // are the factory area (fixed, never written); addresses wrap at 128.
    // A write above word 63 is acknowledged and changes nothing.
    Answer read(std::uint16_t address);
    Answer write(std::uint16_t address, std::uint16_t value);
    // The same, meeting `fault` instead, for a chip model that arms its
    // faults itself (the USB emulator's are armed on every control request).
    Answer read(std::uint16_t address, std::optional<Fault> fault);
    Answer write(std::uint16_t address, std::uint16_t value, std::optional<Fault> fault);

    // The serial engine's latency timer: not an EEPROM request, never
    // counted or faulted here (a chip model that carries it as a request
    // arms its own faults on it).
    std::uint8_t latencyTimer() const { return latency_; }
    void setLatencyTimer(std::uint8_t milliseconds) { latency_ = milliseconds; }

    // Power up (plug in): the latch holds its power-up value again, a word
    // still held is lost, the latency timer is back at its default, and
    // copies the chip reads from are taken from the cells again.
    void powerUp();

    // The cells.
    const eeprom::Image& image() const { return cells_; }
    // Program the cells (and every copy of them) at once, as a test's
    // starting point.
    void setImage(const eeprom::Image& image);
    ChipModel model() const { return model_; }
    // Takes effect at once, the chip as at power-up.
    void setModel(ChipModel model, std::uint16_t powerUpLatch = kErasedWord);
    void setTearPattern(TearPattern pattern) { tear_ = pattern; }
    // Acknowledge writes but never store or latch them.
    void setWritesDoNotStick(bool doNotStick) { writesDoNotStick_ = doNotStick; }

    // Fail requests of `kind`: let `passBefore` of them through, then fail
    // the next one, or, when `persistent`, that one and every later one.
    // Faults armed together count independently: each counts every request
    // of its kind, and where two would fail the same request the one armed
    // first does.
    void failRequests(Request kind, std::size_t passBefore, Fault fault, bool persistent = false);
    void clearFaults() { faults_.clear(); }

    // Requests of `kind` served since the chip was made.
    std::size_t requests(Request kind) const;

    // The armed fault the next request of `kind` meets, if any, counted as
    // that request by every fault armed for its kind (read() and write()
    // without a fault of their own ask this).
    std::optional<Fault> takeFault(Request kind);

private:
    struct ArmedFault {
        Request kind = Request::Any;
        std::size_t passBefore = 0;
        Fault fault = Fault::Stalled;
        bool persistent = false;
        std::size_t seen = 0;
        bool spent = false;
    };
    using Cell = std::pair<std::uint16_t, std::uint16_t>;  // address, word

    // Before a request is served: time passes for a held word and for the
    // moment after a commit.
    void tick();
    // The cells a write of `value` at `address` commits now, by the model;
    // what it only latches or holds is kept for later.
    std::vector<Cell> cellsCommitted(std::uint16_t address, std::uint16_t value);
    // Program cells; torn: power is lost while they are programmed.
    void program(const std::vector<Cell>& cells, bool torn);
    std::uint16_t torn(std::uint16_t old, std::uint16_t wanted);
    // What a read of `address` answers; `busy`: in the moment after a commit.
    std::uint16_t served(std::uint16_t address, bool busy) const;
    std::uint16_t cell(std::uint16_t address) const;
    void store(eeprom::Image& image, std::uint16_t address, std::uint16_t value);

    eeprom::Image cells_;
    ChipModel model_;
    std::uint16_t powerUpLatch_;
    // PairLatch and its kin: the even word waiting for its partner.
    std::optional<Cell> pairLatch_;
    // The latch register models: the one register.
    std::uint16_t latchRegister_;
    // EvenAtOnce: the odd word held, and for how many requests.
    std::optional<Cell> held_;
    std::size_t heldFor_ = 0;
    // Busy models: the requests that still meet the moment after a commit,
    // and what the cells held before it.
    std::size_t busyFor_ = 0;
    eeprom::Image beforeCommit_{};
    // The copy reads answer, for the models that read one.
    eeprom::Image copy_;
    std::uint8_t latency_ = kPowerUpLatency;
    TearPattern tear_ = TearPattern::Erased;
    std::mt19937 tearDraw_{1};
    bool writesDoNotStick_ = false;
    std::vector<ArmedFault> faults_;
    std::size_t reads_ = 0;
    std::size_t writes_ = 0;
};

}  // namespace d2xx::sim
