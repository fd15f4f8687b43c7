// Reading and programming an FT232R's EEPROM word by word, the same way on
// every backend: each backend supplies the requests (a WordPort), this
// supplies the order, the retries, the undoing of a failed change and the
// verification.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "d2xx.h"
#include "ee_image.h"
#include "word_port.h"
#include "write_copies.h"

namespace d2xx::eeprom {

// How often a request is sent before its step counts as failed, and the
// pause before each repeat. See ee_program.cpp for why.
constexpr int kAttempts = 3;
constexpr std::chrono::milliseconds kRetryPause{20};

// Whether a failed request may succeed if sent again: the chip is still
// there and refused or garbled this one request.
bool isTransient(FT_STATUS status);

// Read the 64 words, each with retries.
FT_STATUS readImage(WordPort& port, Image& out);

// The pairs that will be written to take the EEPROM from `onChip` to
// `target`: every word pair (2k, 2k+1) that holds a difference, as its two
// addresses, pairs in ascending order. The chip commits words in pairs,
// the even word latched and committed with its odd partner, so a pair is
// the unit that lands; each goes out as its even word twice, then its odd
// word (see ee_program.cpp for why).
std::vector<std::uint16_t> plannedWrites(const Image& onChip, const Image& target);

// The latency timer the EEPROM's writes need.
constexpr std::uint8_t kWriteLatency = 0x77;

// Take the EEPROM from `onChip` (what the last read found) to `target`:
// the latency timer read and set to kWriteLatency, the planned pairs, then
// a read-back that must equal `target`, then the timer put back. Each pair's two words are read
// (they must hold what `onChip` or `undoTo` holds, or nothing of the pair
// is written), then it is written and its two words read back before the
// next pair goes; a pair that does not read
// back as written is sent again whole, from its even word, up to kAttempts
// times. A pair that still cannot be confirmed is undone: the pairs written
// so far, the failing one included, go back to their `undoTo` values (the
// image the read vouches for; `onChip` unless given), last pair first,
// each confirmed the same way before the next (so that every state in
// between is one a read recognises); an undo step that cannot be
// confirmed ends the undoing. The status is FT_OK only when the read-back
// equals `target`; otherwise the first failure's status. A copy of
// `target` is kept in `copies` (when given) just before the first write,
// and forgotten once the read-back equals it, or once every pair written
// has been confirmed back to `onChip` where the chip alone vouches for
// that: it is kept only while the chip may hold part of the change, or
// holds what only the copy vouches for.
FT_STATUS programImage(WordPort& port, const Image& onChip, const Image& target);
FT_STATUS programImage(WordPort& port, const Image& onChip, const Image& target,
                       const Image& undoTo, WriteCopies* copies = nullptr);

// How many requests programImage() sends when nothing fails: the planned
// pairs, each checked and confirmed, and the read-back. For progress
// displays.
std::size_t plannedRequests(const Image& onChip, const Image& target);

// FT_EE_Read's work on an open chip: read the image (with retries, and
// again while it does not decode though it is not blank) and accept it
// into the caller's record and the handle's last good read (see
// acceptRead, which `copies` may vouch for).
FT_STATUS readRecord(WordPort& port, FT_PROGRAM_DATA& record, std::optional<GoodRead>& lastRead,
                     Copies copies = {});

// FT_EE_Program's work on an open chip: patch `record` into the handle's
// last good read and program the result. Nothing is written without a good
// read. A copy of the result is kept in `copies` (when given) while the
// writes are in flight (programImage). From the first
// write on the chip no longer matches the read, so a failure leaves no
// read behind (the next program needs a new read); on success the
// verified image is the base of the next program.
FT_STATUS programRecord(WordPort& port, const FT_PROGRAM_DATA& record,
                        std::optional<GoodRead>& lastRead, WriteCopies* copies = nullptr);

// Whether the chip behind `port` holds an upgrade cut short on the
// controller whose serial number is `serialNumber` (isInterruptedUpgradeOf):
// such a chip enumerates without its serial number, and this read (read
// again as FT_EE_Read's is) is how an open by that number still finds it.
// Reads only.
bool holdsInterruptedUpgradeOf(WordPort& port, const std::string& serialNumber, Copies copies = {});

// The pause between attempts; tests and fuzzing may shorten it.
void setRetryPause(std::chrono::microseconds pause);

}  // namespace d2xx::eeprom
