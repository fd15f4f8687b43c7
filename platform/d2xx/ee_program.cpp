#include "ee_program.h"

#include <atomic>
#include <thread>

// Retries: a request the chip refuses while it is still on the bus (a
// stall, a timeout, an I/O error) is sent again, up to three attempts in
// all, 20 ms apart. Three, because the faults worth retrying are one-off
// glitches (a noisy cable, a hub busy with another device, a request that
// met the EEPROM mid-write), and those clear by the next request; a chip
// that refuses the same request three times in a row is refusing for a
// reason, and more attempts only keep the user waiting (each attempt may
// take the whole transfer timeout). 20 ms is longer than an EEPROM write
// cycle, and short next to what the user waits for anyway. An unplugged
// chip is never retried: it will not come back within the pause.
//
// Reading: a word can also arrive wrong with a good status. An image that
// then does not decode (a bad checksum that is no upgrade cut short) is
// read again, with the same attempts and pause; one that is blank or
// decodes is taken as read.
//
// Writing a pair: the chip does not store a word as it comes (chip_eeprom.h
// in the simulator says what is known of it). Words land in pairs: an even
// word is latched, and the odd word of the pair commits both. What the odd
// word commits when the even word's write was lost is not known: nothing
// for the even cell, or whatever the chip's latch last held (the previous
// pair's even word, or its power-up value). So each even word is sent
// twice before its odd partner: one lost write of it still leaves it in
// the latch. Only two lost in a row let the odd word commit a stale even
// word, and then the confirming read sends the pair again; without that,
// a lost write of word 62 followed by an unplug left the id (still in the
// latch) in word 62 under the new checksum, a chip no read recognises.
//
// Checking: before a pair is written, its two words are read, and must hold
// what the first read found, what it vouches for, or already what the
// change writes there (read again while they do not). A word can
// come back wrong with a good status, and two such words can cancel in
// the checksum (it xors each word in rotated by its address, so two equal
// flips 16 words apart leave it as it was): a read that decodes may still
// not be what the chip holds, and a pair's unchanged word would then be
// written back wrong, under a checksum that no longer fits it. (A word
// already as the change has it is no such risk: a read of an upgrade cut
// short whose new id came back garbled plans the id pair again, and the
// chip's own word then reads as the change wants it.) The second
// even write and the check cost three requests a pair: the upgrade's two
// pairs take a clean upgrade from 136 EEPROM requests to 142.
//
// Confirming: each pair is read back before the next pair is written. A
// write the chip acknowledges is not yet a write it kept (acknowledged
// writes that do not stick are a known FT232R complaint), and for the
// product id the next pair is the checksum: sent over a dropped id write
// it would seal the old id under the new checksum, a chip no read
// recognises. A pair that does not read back as written is sent again
// whole, from its even word: after a lost or refused write, or a read
// that came back wrong, only the words sent together are sure to land
// together. A read-back that fails confirms nothing, so it counts as the
// pair's failure: the pair is sent again, and a pair never confirmed is
// never written past. The same attempts and pause as for one request apply
// to the whole pair. The final read-back of the whole image is read again
// while it differs from the target, as a first read is while it does not
// decode.
//
// Undoing: the pairs go out in ascending order, so for the product id the
// id pair (words 2-3) lands before the checksum pair (62-63). Undone in
// reverse, each restored pair confirmed before the next, a change that
// cannot be finished passes only through states with a valid checksum, or
// the interrupted states a read recognises (the new id under the old
// checksum; see ee_image.h). A change that started from such a state is
// undone to the image its checksum vouches for, not to the torn words it
// read. An undo step that cannot be confirmed ends the undoing, since going
// on would restore an earlier pair under a later one that may still hold
// the change. Nothing is sent after an unplug.
//
// The copy kept off the chip: one state a write cut off can leave, the
// checksum word torn, is one nothing on the chip vouches for. Just before
// the first write a copy of the target is kept (write_copies.h), and it is
// forgotten once the read-back matches, or once every pair written has been
// confirmed back to an image the chip alone vouches for; until then it is
// what lets the next read finish the change (imageBeforeCopiedUpgrade).
//
// A chip that never confirms a write (busy right after each commit, or
// reading a copy of its cells taken at power-up) meets the same rules:
// each pair is sent kAttempts times, then undone, and the change fails as a
// write that did not land.
//
// The latency timer: a commit made while the chip's latency timer is not
// 0x77 is reported to store the AND of the old and the new words, and the
// vendor's application note on the FT232R's EEPROM (AN_105), its own tools
// and Linux driver all set it to 0x77 before writing. The timer belongs to
// the serial port (how long the chip holds a short answer before sending
// it), and the chip may be an interrupted controller that came up as
// 0x6001 with the system's serial driver serving its port: it is read
// first, set and read back, and put back once the writes are over,
// whatever their outcome (a failure to put it back does not change the
// outcome, which is the EEPROM's). A chip whose timer cannot be read or
// set is not written.

namespace d2xx::eeprom {
namespace {

std::atomic<long long> retryPauseMicroseconds{
    std::chrono::duration_cast<std::chrono::microseconds>(kRetryPause).count()};

void pause() {
    std::this_thread::sleep_for(std::chrono::microseconds(retryPauseMicroseconds.load()));
}

// The later attempts of a request whose first answered `first`.
template <typename Request>
FT_STATUS retriedAfter(FT_STATUS first, Request request) {
    FT_STATUS status = first;
    for (int attempt = 2; attempt <= kAttempts && status != FT_OK && isTransient(status);
         ++attempt) {
        pause();
        status = request();
    }
    return status;
}

template <typename Request>
FT_STATUS withRetries(Request request) {
    return retriedAfter(request(), request);
}

// A word read by readWords, with the retries of a single request when its
// answer there failed.
FT_STATUS retried(WordPort& port, const WordRead& read, std::uint16_t& value) {
    value = read.value;
    return retriedAfter(read.status, [&] { return port.readWord(read.address, value); });
}

// The requests of one attempt at the pair at `even`: its even word twice,
// then its odd word (see the top of this file).
constexpr std::size_t kWritesPerPair = 3;
constexpr std::size_t kReadsPerPair = 2;

// One attempt at a pair: its writes, then both words read back. FT_OK only
// when both read back as `image` holds them.
FT_STATUS sendAndConfirm(WordPort& port, std::uint16_t even, const Image& image) {
    const auto odd = static_cast<std::uint16_t>(even + 1);
    const std::uint16_t writes[kWritesPerPair] = {even, even, odd};
    for (const std::uint16_t address : writes) {
        if (const FT_STATUS status = port.writeWord(address, word(image, address));
            status != FT_OK) {
            return status;
        }
    }
    FT_STATUS confirmed = FT_OK;
    port.readWords(even, kReadsPerPair, [&](const WordRead& read) {
        if (read.status == FT_EEPROM_READ_FAILED || read.status == FT_OK) {
            if (read.status != FT_OK || read.value != word(image, read.address)) {
                confirmed = FT_EEPROM_WRITE_FAILED;
            }
        } else {
            confirmed = read.status;
        }
        return confirmed == FT_OK;
    });
    return confirmed;
}

// The pair at `even` as `image` holds it, confirmed, with retries.
FT_STATUS landPair(WordPort& port, std::uint16_t even, const Image& image) {
    return withRetries([&] { return sendAndConfirm(port, even, image); });
}

// A read that fails in the middle of a change cannot confirm a write: a
// refusal is the write's failure; an unplugged chip stays
// FT_DEVICE_NOT_FOUND.
FT_STATUS asWriteFailure(FT_STATUS readStatus) {
    return readStatus == FT_EEPROM_READ_FAILED ? FT_EEPROM_WRITE_FAILED : readStatus;
}

// Read the image, and again (kAttempts reads in all) while `settled` finds
// it not yet as it should be.
template <typename Settled>
FT_STATUS readUntil(WordPort& port, Image& out, Settled settled) {
    for (int attempt = 1;; ++attempt) {
        if (const FT_STATUS status = readImage(port, out); status != FT_OK) return status;
        if (attempt == kAttempts || settled(out)) return FT_OK;
        pause();
    }
}

// Before the pair at `even` is written: both its words hold what the read
// found on the chip, what that read vouches for, or what `target` has
// there; read again (kAttempts times in all) while they do not.
FT_STATUS checkBeforeWriting(WordPort& port, std::uint16_t even, const Image& onChip,
                             const Image& vouched, const Image& target) {
    for (int attempt = 1;; ++attempt) {
        bool asRead = true;
        FT_STATUS failed = FT_OK;
        port.readWords(even, kReadsPerPair, [&](const WordRead& read) {
            std::uint16_t value = 0;
            failed = retried(port, read, value);
            const std::uint16_t at = read.address;
            asRead = asRead && (value == word(onChip, at) || value == word(vouched, at) ||
                                value == word(target, at));
            return failed == FT_OK;
        });
        if (failed != FT_OK) return asWriteFailure(failed);
        if (asRead) return FT_OK;
        if (attempt == kAttempts) return FT_EEPROM_WRITE_FAILED;
        pause();
    }
}

// The whole image after the writes, read again while it differs from
// `target`.
FT_STATUS readBack(WordPort& port, const Image& target, Image& out) {
    return asWriteFailure(readUntil(port, out, [&](const Image& read) { return read == target; }));
}

// The image, read again while it does not decode though it is not blank.
FT_STATUS readSettled(WordPort& port, Image& out, Copies copies) {
    return readUntil(port, out, [&](const Image& read) {
        std::optional<GoodRead> good;
        return makeGoodRead(read, good, copies) != FT_EEPROM_READ_FAILED;
    });
}

// Put pairs [0, count) of `evens` back to their `undoTo` values, last
// first, each confirmed. Stops at the first that cannot be confirmed;
// true when every one was.
bool undo(WordPort& port, const std::vector<std::uint16_t>& evens, std::size_t count,
          const Image& undoTo) {
    for (std::size_t i = count; i-- > 0;) {
        if (landPair(port, evens[i], undoTo) != FT_OK) return false;
    }
    return true;
}

// Set the latency timer and read it back: acknowledged is not yet kept.
FT_STATUS setLatencyConfirmed(WordPort& port, std::uint8_t milliseconds) {
    if (const FT_STATUS status = port.writeLatencyTimer(milliseconds); status != FT_OK) {
        return status;
    }
    std::uint8_t now = 0;
    if (const FT_STATUS status = port.readLatencyTimer(now); status != FT_OK) return status;
    return now == milliseconds ? FT_OK : FT_IO_ERROR;
}

// Whether the chip alone vouches for `image`: it decodes, or is an upgrade
// cut short that the chip shows.
bool standsAlone(const Image& image) {
    std::optional<GoodRead> good;
    return makeGoodRead(image, good) == FT_OK;
}

// How a change ended on the chip, for the copy kept of it.
enum class Left {
    AsRead,    // nothing written, or every pair written confirmed back
    Changing,  // anything else: the chip may hold part of the change
};

// The pairs and the read-back (see programImage). The copy of `target` is
// kept just before the first write.
FT_STATUS writeConfirmed(WordPort& port, const std::vector<std::uint16_t>& evens,
                         const Image& onChip, const Image& target, const Image& undoTo,
                         WriteCopies* copies, Left& left) {
    left = Left::AsRead;
    const auto undone = [&](std::size_t count, FT_STATUS status) {
        if (status != FT_DEVICE_NOT_FOUND && undo(port, evens, count, undoTo)) {
            left = Left::AsRead;
        }
        return status;
    };
    for (std::size_t i = 0; i < evens.size(); ++i) {
        if (const FT_STATUS status = checkBeforeWriting(port, evens[i], onChip, undoTo, target);
            status != FT_OK) {
            // The read the change was planned from is not what the chip
            // holds: nothing more of it is written.
            return undone(i, status);
        }
        if (left == Left::AsRead) {
            // Kept whether or not it can be: without it the chip alone
            // still vouches for every state but a torn checksum word.
            if (copies != nullptr) (void)copies->keep(target);
            left = Left::Changing;
        }
        if (const FT_STATUS status = landPair(port, evens[i], target); status != FT_OK) {
            // The failing pair may have landed in part: undo it too.
            return undone(i + 1, status);
        }
    }

    Image written{};
    if (const FT_STATUS status = readBack(port, target, written); status != FT_OK) {
        // Every pair was confirmed; the rest of the image could not be
        // read, so the change cannot be called done, and with nothing read
        // there is nothing to undo by.
        return status;
    }
    if (written != target) return undone(evens.size(), FT_EEPROM_WRITE_FAILED);
    return FT_OK;
}

}  // namespace

bool isTransient(FT_STATUS status) {
    return status == FT_IO_ERROR || status == FT_EEPROM_READ_FAILED ||
           status == FT_EEPROM_WRITE_FAILED || status == FT_FAILED_TO_WRITE_DEVICE;
}

void setRetryPause(std::chrono::microseconds pause) { retryPauseMicroseconds = pause.count(); }

FT_STATUS readImage(WordPort& port, Image& out) {
    Image image{};
    FT_STATUS status = FT_OK;
    std::size_t taken = 0;
    port.readWords(0, kWordCount, [&](const WordRead& read) {
        std::uint16_t value = 0;
        status = retried(port, read, value);
        if (status != FT_OK) return false;
        setWord(image, read.address, value);
        ++taken;
        return true;
    });
    if (status != FT_OK) return status;
    if (taken != kWordCount) return FT_IO_ERROR;  // a port that handed out fewer
    out = image;
    return FT_OK;
}

std::vector<std::uint16_t> plannedWrites(const Image& onChip, const Image& target) {
    std::vector<std::uint16_t> addresses;
    for (std::uint16_t even = 0; even < kWordCount; even += 2) {
        const std::uint16_t odd = even + 1;
        if (word(onChip, even) == word(target, even) && word(onChip, odd) == word(target, odd)) {
            continue;
        }
        addresses.push_back(even);
        addresses.push_back(odd);
    }
    return addresses;
}

std::size_t plannedRequests(const Image& onChip, const Image& target) {
    const std::size_t pairs = plannedWrites(onChip, target).size() / 2;
    if (pairs == 0) return 0;
    // Each pair read before it is written and after.
    return pairs * (kReadsPerPair + kWritesPerPair + kReadsPerPair) + kWordCount;
}

FT_STATUS programImage(WordPort& port, const Image& onChip, const Image& target) {
    return programImage(port, onChip, target, onChip);
}

FT_STATUS programImage(WordPort& port, const Image& onChip, const Image& target,
                       const Image& undoTo, WriteCopies* copies) {
    std::vector<std::uint16_t> evens;
    for (const std::uint16_t address : plannedWrites(onChip, target)) {
        if (address % 2 == 0) evens.push_back(address);
    }
    if (evens.empty()) return FT_OK;

    // Nothing is written until the timer is set: a failure here leaves the
    // chip as read.
    std::uint8_t latency = 0;
    if (const FT_STATUS status = withRetries([&] { return port.readLatencyTimer(latency); });
        status != FT_OK) {
        return status;
    }
    FT_STATUS status = withRetries([&] { return setLatencyConfirmed(port, kWriteLatency); });
    Left left = Left::AsRead;
    if (status == FT_OK) status = writeConfirmed(port, evens, onChip, target, undoTo, copies, left);
    if (status != FT_DEVICE_NOT_FOUND) {
        (void)withRetries([&] { return port.writeLatencyTimer(latency); });
    }
    // The copy is needed while the chip may hold part of the change, and
    // while it holds what only the copy vouches for.
    if (copies != nullptr && (status == FT_OK || (left == Left::AsRead && standsAlone(onChip)))) {
        copies->forget(target);
    }
    return status;
}

FT_STATUS readRecord(WordPort& port, FT_PROGRAM_DATA& record, std::optional<GoodRead>& lastRead,
                     Copies copies) {
    lastRead.reset();
    Image image{};
    if (const FT_STATUS status = readSettled(port, image, copies); status != FT_OK) return status;
    return acceptRead(image, record, lastRead, copies);
}

FT_STATUS programRecord(WordPort& port, const FT_PROGRAM_DATA& record,
                        std::optional<GoodRead>& lastRead, WriteCopies* copies) {
    if (!lastRead) return FT_EEPROM_READ_FAILED;
    Image target{};
    if (const FT_STATUS status = encodePatch(lastRead->image, lastRead->decoded, record, target);
        status != FT_OK) {
        return status;
    }
    if (target == lastRead->onChip) return FT_OK;

    const GoodRead read = *lastRead;
    lastRead.reset();
    if (const FT_STATUS status = programImage(port, read.onChip, target, read.image, copies);
        status != FT_OK) {
        return status;
    }
    makeGoodRead(target, lastRead);
    return FT_OK;
}

bool holdsInterruptedUpgradeOf(WordPort& port, const std::string& serialNumber, Copies copies) {
    Image image{};
    return readSettled(port, image, copies) == FT_OK &&
           isInterruptedUpgradeOf(image, serialNumber, copies);
}

}  // namespace d2xx::eeprom
