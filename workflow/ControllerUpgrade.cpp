#include "ControllerUpgrade.h"

#include "ControllerSession.h"
#include "UpgradeDecision.h"

namespace workflow {
namespace {

void tell(const ProgressListener& progress, UpgradeProgress::Step step, std::size_t words = 0) {
    if (progress) progress(UpgradeProgress{step, words});
}

ControllerReading readOpen(device::ControllerSession& session, const ProgressListener& progress) {
    ControllerReading reading;
    tell(progress, UpgradeProgress::Step::Reading, 0);
    reading.status = session.ReadImage(reading.image, [&](std::size_t words) {
        tell(progress, UpgradeProgress::Step::Reading, words);
    });
    if (reading.status == FT_NOT_SUPPORTED) {
        // The driver reads words only where the layout is the FT232R's.
        reading.failure = device::FailureText(device::kReadImageLabel, reading.status);
        reading.facts = Unreadable("not an FT232R");
        reading.facts.state = ControllerState::Other;
    } else if (reading.status != FT_OK) {
        reading.failure = device::FailureText(device::kReadImageLabel, reading.status);
        reading.facts = Unreadable(reading.failure);
    } else {
        reading.facts = Classify(reading.image);
    }
    return reading;
}

ControllerUpgradeResult failed(ControllerFacts before, const char* label, FT_STATUS status) {
    ControllerUpgradeResult result;
    result.outcome = UpgradeOutcome::Failed;
    result.before = std::move(before);
    result.status = status;
    result.reason = device::FailureText(label, status);
    return result;
}

ControllerUpgradeResult afterOpen(device::ControllerSession& session,
                                  const UpgradeOptions& options);

ControllerUpgradeResult refused(ControllerFacts before, std::string reason) {
    ControllerUpgradeResult result;
    result.outcome = UpgradeOutcome::Refused;
    result.before = std::move(before);
    result.reason = std::move(reason);
    return result;
}

}  // namespace

const char* OutcomeName(UpgradeOutcome outcome) {
    switch (outcome) {
        case UpgradeOutcome::Upgraded:
            return "upgraded";
        case UpgradeOutcome::WouldUpgrade:
            return "would upgrade";
        case UpgradeOutcome::NotNeeded:
            return "not needed";
        case UpgradeOutcome::Refused:
            return "refused";
        case UpgradeOutcome::Failed:
            return "failed";
    }
    return "failed";
}

ControllerReading ReadAt(DWORD location, const ProgressListener& progress) {
    device::ControllerSession session;
    if (const FT_STATUS status = session.Open(location); status != FT_OK) {
        ControllerReading reading;
        reading.status = status;
        reading.failure = device::FailureText(device::kOpenByLocationLabel, status);
        reading.facts = Unreadable(reading.failure);
        return reading;
    }
    return readOpen(session, progress);
}

ControllerUpgradeResult UpgradeAt(DWORD location, const UpgradeOptions& options) {
    device::ControllerSession session;
    if (const FT_STATUS status = session.Open(location); status != FT_OK) {
        return failed(Unreadable(device::FailureText(device::kOpenByLocationLabel, status)),
                      device::kOpenByLocationLabel, status);
    }
    ControllerUpgradeResult result = afterOpen(session, options);
    result.opened = true;
    return result;
}

namespace {

ControllerUpgradeResult afterOpen(device::ControllerSession& session,
                                  const UpgradeOptions& options) {
    ControllerReading reading = readOpen(session, options.progress);
    if (reading.facts.state == ControllerState::Other) {
        return refused(reading.facts, reading.facts.reason);
    }
    if (reading.status != FT_OK) {
        return failed(std::move(reading.facts), device::kReadImageLabel, reading.status);
    }
    switch (reading.facts.state) {
        case ControllerState::BadChecksum:
        case ControllerState::Unreadable:
        case ControllerState::Other:
            // Nothing the windows would program either; said more plainly.
            return refused(reading.facts,
                           reading.facts.state == ControllerState::BadChecksum
                               ? "bad checksum, " + reading.facts.reason + "; nothing written"
                               : reading.facts.reason + "; nothing written");
        case ControllerState::Old:
        case ControllerState::Upgraded:
        case ControllerState::Interrupted:
            break;
    }

    // From here on exactly the windows' steps, on this controller's handle.
    tell(options.progress, UpgradeProgress::Step::Checking);
    const FT_STATUS readStatus = session.ReadRecord();
    const std::uint16_t productId = session.Record().ProductId;
    switch (DecideUpgrade(readStatus == FT_OK, productId)) {
        case UpgradeDecision::NotNeeded: {
            ControllerUpgradeResult result;
            result.outcome = UpgradeOutcome::NotNeeded;
            result.before = reading.facts;
            return result;
        }
        case UpgradeDecision::NotRecognised:
            if (readStatus != FT_OK) {
                return failed(reading.facts, device::kReadLabel, readStatus);
            }
            return refused(reading.facts, "USB device not recognized; nothing written");
        case UpgradeDecision::Program:
            break;
    }
    if (options.dryRun) {
        ControllerUpgradeResult result;
        result.outcome = UpgradeOutcome::WouldUpgrade;
        result.before = reading.facts;
        return result;
    }
    tell(options.progress, UpgradeProgress::Step::Writing);
    ApplyUpgrade(session.Record());
    if (const FT_STATUS status = session.ProgramRecord(); status != FT_OK) {
        // Say what the chip holds now, so the technician knows whether to
        // upgrade again.
        ControllerUpgradeResult result = failed(reading.facts, device::kProgramLabel, status);
        result.after = readOpen(session, {}).facts;
        return result;
    }
    ControllerUpgradeResult result;
    result.outcome = UpgradeOutcome::Upgraded;
    result.before = reading.facts;
    return result;
}

}  // namespace
}  // namespace workflow
