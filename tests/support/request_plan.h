// The requests of one upgrade of an old controller (0xD4C0 to 0x6001), as
// the EEPROM rules plan them (ee_program.h: plannedWrites, plannedRequests),
// for tests that strike a fault at a given request. Reads are counted from
// the first read's first word, writes from the first write.
#pragma once

#include <cstddef>

#include "chip_images.h"
#include "ee_program.h"

namespace testsupport {

struct UpgradePlan {
    std::size_t words = 0;          // the first read, and the read-back: the whole image
    std::size_t pairs = 0;          // the pairs written: the id pair, the checksum pair
    std::size_t writesPerPair = 0;  // one attempt at a pair
    std::size_t writes = 0;         // every pair's, once
    // Each pair's two words are read before it is written and after.
    std::size_t pairReads = 0;
    // Where each pair's reads begin, among the reads, and the read-back.
    std::size_t idCheck = 0;
    std::size_t idConfirm = 0;
    std::size_t checksumCheck = 0;
    std::size_t checksumConfirm = 0;
    std::size_t readBack = 0;
};

inline UpgradePlan PlanOfUpgrade() {
    namespace eeprom = d2xx::eeprom;
    const eeprom::Image old = ControllerImage();
    const eeprom::Image upgraded = ControllerImage(0x6001);
    constexpr std::size_t kWordsPerPair = 2;
    constexpr std::size_t kReadsPerPair = 2 * kWordsPerPair;  // checked, then confirmed
    UpgradePlan plan;
    plan.words = eeprom::kWordCount;
    plan.pairs = eeprom::plannedWrites(old, upgraded).size() / kWordsPerPair;
    const std::size_t perPair = (eeprom::plannedRequests(old, upgraded) - plan.words) / plan.pairs;
    plan.writesPerPair = perPair - kReadsPerPair;
    plan.writes = plan.pairs * plan.writesPerPair;
    plan.pairReads = plan.pairs * kReadsPerPair;
    plan.idCheck = plan.words;
    plan.idConfirm = plan.idCheck + kWordsPerPair;
    plan.checksumCheck = plan.idConfirm + kWordsPerPair;
    plan.checksumConfirm = plan.checksumCheck + kWordsPerPair;
    plan.readBack = plan.words + plan.pairReads;
    return plan;
}

}  // namespace testsupport
