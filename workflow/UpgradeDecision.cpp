#include "UpgradeDecision.h"

#include "UpgradeController.h"

namespace workflow {

UpgradeDecision DecideUpgrade(bool readGood, std::uint16_t productId) {
    // A record that did not come from a good read is never programmed back,
    // even if it holds the old id: it may hold partial data.
    if (productId == OldProductId && readGood) return UpgradeDecision::Program;
    if (productId == GenericProductId) return UpgradeDecision::NotNeeded;
    return UpgradeDecision::NotRecognised;
}

void ApplyUpgrade(FT_PROGRAM_DATA& record) { record.ProductId = GenericProductId; }

}  // namespace workflow
