#include "chip_eeprom.h"

namespace d2xx::sim {
namespace {

constexpr std::uint16_t kUserWords = eeprom::kWordCount;  // 64
constexpr std::uint16_t kAddressMask = 0x7F;

bool busyModel(ChipModel model) {
    return model == ChipModel::BusyReadsOld || model == ChipModel::BusyStalls;
}

}  // namespace

const char* name(ChipModel model) {
    switch (model) {
        case ChipModel::PairLatch:
            return "pair latch";
        case ChipModel::LatchRegister:
            return "latch register";
        case ChipModel::LatchRegisterCleared:
            return "latch register cleared";
        case ChipModel::PairErasesEven:
            return "pair latch, a lone odd word erases its even";
        case ChipModel::EachWord:
            return "each word";
        case ChipModel::EvenAtOnce:
            return "even at once, odd held";
        case ChipModel::AndUnlessLatency77:
            return "AND unless latency 0x77";
        case ChipModel::BusyReadsOld:
            return "busy, reads old";
        case ChipModel::BusyStalls:
            return "busy, stalls";
        case ChipModel::ReadsPowerUpCopy:
            return "reads a power-up copy";
        case ChipModel::ReadsShadowCopy:
            return "reads a shadow copy";
    }
    return "?";
}

const char* name(Fault fault) {
    switch (fault) {
        case Fault::Stalled:
            return "stalled";
        case Fault::DoneButStalled:
            return "done but stalled";
        case Fault::Lost:
            return "lost";
        case Fault::Unplug:
            return "unplug";
        case Fault::UnplugAfter:
            return "unplug after";
        case Fault::Garbled:
            return "garbled";
        case Fault::Torn:
            return "torn";
    }
    return "?";
}

const char* name(TearPattern pattern) {
    switch (pattern) {
        case TearPattern::Erased:
            return "erased";
        case TearPattern::AndOldNew:
            return "old AND new";
        case TearPattern::HalfNew:
            return "half new";
        case TearPattern::Random:
            return "random";
    }
    return "?";
}

ChipEeprom::ChipEeprom(const eeprom::Image& image, ChipModel model, std::uint16_t powerUpLatch)
    : cells_(image),
      model_(model),
      powerUpLatch_(powerUpLatch),
      latchRegister_(powerUpLatch),
      copy_(image) {}

void ChipEeprom::powerUp() {
    pairLatch_.reset();
    latchRegister_ = powerUpLatch_;
    held_.reset();  // power lost before it was stored
    busyFor_ = 0;
    latency_ = kPowerUpLatency;
    copy_ = cells_;
}

void ChipEeprom::setImage(const eeprom::Image& image) {
    cells_ = image;
    copy_ = image;
}

void ChipEeprom::setModel(ChipModel model, std::uint16_t powerUpLatch) {
    model_ = model;
    powerUpLatch_ = powerUpLatch;
    powerUp();
}

void ChipEeprom::failRequests(Request kind, std::size_t passBefore, Fault fault, bool persistent) {
    faults_.push_back({kind, passBefore, fault, persistent});
}

std::size_t ChipEeprom::requests(Request kind) const {
    switch (kind) {
        case Request::EepromRead:
            return reads_;
        case Request::EepromWrite:
            return writes_;
        case Request::Any:
            break;
    }
    return reads_ + writes_;
}

std::optional<Fault> ChipEeprom::takeFault(Request kind) {
    std::optional<Fault> met;
    for (auto& armed : faults_) {
        if (armed.kind != Request::Any && armed.kind != kind) continue;
        ++armed.seen;
        if (met || armed.seen <= armed.passBefore || armed.spent) continue;
        if (!armed.persistent) armed.spent = true;
        met = armed.fault;
    }
    return met;
}

ChipEeprom::Answer ChipEeprom::read(std::uint16_t address) {
    return read(address, takeFault(Request::EepromRead));
}

ChipEeprom::Answer ChipEeprom::write(std::uint16_t address, std::uint16_t value) {
    return write(address, value, takeFault(Request::EepromWrite));
}

void ChipEeprom::tick() {
    if (held_ && ++heldFor_ > kHeldRequests) {
        const Cell held = *held_;
        held_.reset();
        program({held}, false);
    }
}

ChipEeprom::Answer ChipEeprom::read(std::uint16_t address, std::optional<Fault> fault) {
    ++reads_;
    const bool busy = busyFor_ > 0;
    busyFor_ = 0;
    tick();
    if (fault == Fault::Stalled) return {Outcome::Stalled};
    if (fault == Fault::Unplug || fault == Fault::Torn) return {Outcome::Unplugged};
    if (busy && model_ == ChipModel::BusyStalls) return {Outcome::Stalled};
    const std::uint16_t value = served(address, busy);
    // Reads change nothing on the chip: done, the answer is all there is.
    if (fault == Fault::DoneButStalled) return {Outcome::Stalled, 0, true};
    if (fault == Fault::UnplugAfter) return {Outcome::Unplugged, 0, true};
    if (fault == Fault::Garbled) {
        return {Outcome::Done, static_cast<std::uint16_t>(value ^ kGarbleMask), true};
    }
    return {Outcome::Done, value, true};
}

ChipEeprom::Answer ChipEeprom::write(std::uint16_t address, std::uint16_t value,
                                     std::optional<Fault> fault) {
    ++writes_;
    const bool busy = busyFor_ > 0;
    busyFor_ = 0;
    tick();
    if (fault == Fault::Stalled) return {Outcome::Stalled};
    if (fault == Fault::Unplug) return {Outcome::Unplugged};
    if (busy && model_ == ChipModel::BusyStalls) return {Outcome::Stalled};
    const std::uint16_t wrapped = address & kAddressMask;
    if (model_ == ChipModel::ReadsShadowCopy && wrapped < kUserWords) {
        store(copy_, wrapped, value);  // even a write the cells lose
    }
    if (fault != Fault::Lost && !writesDoNotStick_) {
        program(cellsCommitted(wrapped, value), fault == Fault::Torn);
    }
    if (fault == Fault::Torn || fault == Fault::UnplugAfter) return {Outcome::Unplugged, 0, true};
    if (fault == Fault::DoneButStalled) return {Outcome::Stalled, 0, true};
    return {Outcome::Done, 0, true};
}

std::vector<ChipEeprom::Cell> ChipEeprom::cellsCommitted(std::uint16_t address,
                                                         std::uint16_t value) {
    if (address >= kUserWords) return {};
    const bool even = address % 2 == 0;
    switch (model_) {
        case ChipModel::EachWord:
            return {{address, value}};
        case ChipModel::LatchRegister:
        case ChipModel::LatchRegisterCleared: {
            if (even) {
                latchRegister_ = value;
                return {};
            }
            const auto evenCell = static_cast<std::uint16_t>(address - 1);
            std::vector<Cell> cells = {{evenCell, latchRegister_}, {address, value}};
            if (model_ == ChipModel::LatchRegisterCleared) latchRegister_ = kErasedWord;
            return cells;
        }
        case ChipModel::EvenAtOnce: {
            std::vector<Cell> cells;
            if (held_) cells.push_back(*held_);
            held_.reset();
            if (even) {
                cells.emplace_back(address, value);
            } else {
                held_ = Cell{address, value};
                heldFor_ = 0;
            }
            return cells;
        }
        case ChipModel::PairLatch:
        case ChipModel::PairErasesEven:
        case ChipModel::AndUnlessLatency77:
        case ChipModel::BusyReadsOld:
        case ChipModel::BusyStalls:
        case ChipModel::ReadsPowerUpCopy:
        case ChipModel::ReadsShadowCopy:
            break;
    }
    if (even) {
        pairLatch_ = Cell{address, value};
        return {};
    }
    std::vector<Cell> cells;
    if (pairLatch_ && pairLatch_->first + 1 == address) {
        cells.push_back(*pairLatch_);
    } else if (model_ == ChipModel::PairErasesEven) {
        cells.emplace_back(static_cast<std::uint16_t>(address - 1), kErasedWord);
    }
    pairLatch_.reset();
    cells.emplace_back(address, value);
    return cells;
}

void ChipEeprom::program(const std::vector<Cell>& cells, bool tearing) {
    if (cells.empty()) return;
    beforeCommit_ = cells_;
    for (const auto& [address, wanted] : cells) {
        const std::uint16_t old = cell(address);
        std::uint16_t value = wanted;
        if (model_ == ChipModel::AndUnlessLatency77 && latency_ != kWriteLatency) {
            value = old & wanted;
        }
        if (tearing) value = torn(old, value);
        store(cells_, address, value);
    }
    if (busyModel(model_)) busyFor_ = 1;
}

std::uint16_t ChipEeprom::torn(std::uint16_t old, std::uint16_t wanted) {
    switch (tear_) {
        case TearPattern::Erased:
            return kErasedWord;
        case TearPattern::AndOldNew:
            return old & wanted;
        case TearPattern::HalfNew:
            return static_cast<std::uint16_t>((wanted & 0x00FF) | (old & 0xFF00));
        case TearPattern::Random:
            return static_cast<std::uint16_t>(tearDraw_());
    }
    return kErasedWord;
}

std::uint16_t ChipEeprom::served(std::uint16_t address, bool busy) const {
    const std::uint16_t wrapped = address & kAddressMask;
    if (wrapped >= kUserWords) return cell(wrapped);
    switch (model_) {
        case ChipModel::BusyReadsOld:
            if (busy) return eeprom::word(beforeCommit_, wrapped);
            break;
        case ChipModel::ReadsPowerUpCopy:
        case ChipModel::ReadsShadowCopy:
            return eeprom::word(copy_, wrapped);
        case ChipModel::EvenAtOnce:
            if (held_ && held_->first == wrapped) return held_->second;
            break;
        default:
            break;
    }
    return cell(wrapped);
}

std::uint16_t ChipEeprom::cell(std::uint16_t address) const {
    const std::uint16_t wrapped = address & kAddressMask;
    if (wrapped < kUserWords) return eeprom::word(cells_, wrapped);
    // The factory area above the user words (chip id and trim values on a
    // real part): fixed, never written.
    return static_cast<std::uint16_t>(0x5A00 ^ (wrapped * 0x0101));
}

void ChipEeprom::store(eeprom::Image& image, std::uint16_t address, std::uint16_t value) {
    eeprom::setWord(image, address, value);
}

}  // namespace d2xx::sim
