#include "ControllerUpgrade.h"

#include <utility>

#include "ControllerRule.h"
#include "UpgradeController.h"
#include "driver_core.h"

namespace workflow {
namespace {

// The driver core's EEPROM progress, passed on to the sequence's listener
// while the sequence runs.
class ProgressRelay final : public d2xx::core::EepromProgress {
public:
    explicit ProgressRelay(const ProgressListener& listener) : listener_(listener) {
        if (listener_) d2xx::core::setEepromProgress(this);
    }
    ~ProgressRelay() override {
        if (listener_) d2xx::core::setEepromProgress(nullptr);
    }
    ProgressRelay(const ProgressRelay&) = delete;
    ProgressRelay& operator=(const ProgressRelay&) = delete;

    void eepromProgress(Phase phase, std::size_t done, std::size_t total) override {
        listener_({phase == Phase::Writing ? UpgradeProgress::Step::Writing
                                           : UpgradeProgress::Step::Reading,
                   done, total});
    }

private:
    const ProgressListener& listener_;
};

// The facts of a device that could not be opened: why, in the words of the
// driver's failure, and the system's reason where it gave one.
ControllerFacts notOpened(const device::Failure& failure) {
    std::string why = device::Describe(failure);
    if (failure.refusal) why += " (" + device::Describe(failure.refusal->refusal) + ")";
    return Unreadable(why);
}

// What one read says of the chip: from the image where the read gave one,
// else from the record it filled.
ControllerFacts factsOfRead(const std::optional<device::Failure>& failure,
                            const std::optional<d2xx::eeprom::Image>& image,
                            const FT_PROGRAM_DATA& record) {
    if (image) return Classify(*image);
    if (failure) return Unreadable(device::Describe(*failure));
    return FactsOfRecord(record);
}

// What the chip holds now, looked at without a box, after a failed write;
// and whether it is gone.
ControllerFacts lookAgain(device::ControllerSession& session, bool& gone) {
    d2xx::eeprom::Image image{};
    if (const auto failure = session.ReadImage(image)) {
        gone = gone || failure->status == FT_DEVICE_NOT_FOUND;
        return Unreadable(device::Describe(*failure));
    }
    return Classify(image);
}

// The command line's road: a session at the device's place.
class PlaceRoad final : public ControllerRoad {
public:
    explicit PlaceRoad(const device::AttachedDevice& attached) : attached_(attached) {}

    Opening Open(std::optional<device::Failure>& failure) override {
        if (attached_.refusal) {
            // Refused when it was listed: not tried again.
            failure =
                device::Failure{device::Call::OpenByLocation, FT_DEVICE_NOT_OPENED,
                                d2xx::core::DeviceRefusal{*attached_.refusal, attached_.vendorId,
                                                          attached_.productId, attached_.location}};
            return Opening::Failed;
        }
        failure = session_.Open(attached_.location);
        return failure ? Opening::Failed : Opening::Opened;
    }
    std::optional<device::Failure> Read(std::optional<d2xx::eeprom::Image>& image) override {
        return session_.ReadRecordAndImage(image);
    }
    std::optional<device::Failure> Program() override { return session_.ProgramRecord(); }
    device::ControllerSession& Session() override { return session_; }
    bool OursOnlyIfCutShort() const override {
        return KindOf(attached_) == DeviceKind::PerhapsCutShort;
    }

private:
    const device::AttachedDevice& attached_;
    device::ControllerSession session_;
};

}  // namespace

Written UpgradeResult::written() const {
    if (outcome == UpgradeOutcome::Upgraded) return Written::Changed;
    if (outcome != UpgradeOutcome::WriteFailed || !after) return Written::Nothing;
    switch (after->state) {
        case ControllerState::Old:
            return Written::Nothing;  // undone, or never landed: as it was read
        case ControllerState::Upgraded:
            return Written::Changed;
        case ControllerState::Interrupted:
            return Written::Partly;
        case ControllerState::BadChecksum:
        case ControllerState::Unreadable:
        case ControllerState::Other:
            break;
    }
    return Written::Unknown;
}

UpgradeResult RunUpgrade(ControllerRoad& road, const UpgradeSteps& steps) {
    UpgradeResult result;
    ProgressRelay relay(steps.progress);

    std::optional<device::Failure> failure;
    switch (road.Open(failure)) {
        case ControllerRoad::Opening::NoDevice:
            result.outcome = UpgradeOutcome::NoDevice;
            return result;
        case ControllerRoad::Opening::Failed:
            result.outcome = UpgradeOutcome::NotOpened;
            if (failure) result.before = notOpened(*failure);
            result.failure = std::move(failure);
            return result;
        case ControllerRoad::Opening::Opened:
            break;
    }
    device::ControllerSession& session = road.Session();
    result.device = d2xx::core::openedDevice(session.Handle());

    // The one read: what the chip holds, and the base of the write.
    std::optional<d2xx::eeprom::Image> image;
    const std::optional<device::Failure> readFailure = road.Read(image);
    FT_PROGRAM_DATA& record = session.Record();
    result.before = factsOfRead(readFailure, image, record);
    result.failure = readFailure;
    result.image = image;
    if (road.OursOnlyIfCutShort() && !(image && IsCutShortController(*image))) {
        result.outcome = UpgradeOutcome::NotAController;
        return result;
    }

    const std::uint16_t productId = record.ProductId;
    const UpgradeDecision decision = DecideUpgrade(!readFailure, productId);
    if (steps.decided && !steps.decided(productId, decision)) {
        result.outcome = UpgradeOutcome::Stopped;
        return result;
    }
    switch (decision) {
        case UpgradeDecision::NotNeeded:
            result.outcome = UpgradeOutcome::NotNeeded;
            return result;
        case UpgradeDecision::NotRecognised:
            result.outcome = UpgradeOutcome::NotRecognised;
            return result;
        case UpgradeDecision::Program:
            break;
    }
    if (steps.dryRun) {
        result.outcome = UpgradeOutcome::WouldUpgrade;
        return result;
    }

    ApplyUpgrade(record);
    // FT_EE_Program verifies: it reads the image back and succeeds only
    // when the chip holds exactly what was planned.
    if (auto writeFailure = road.Program()) {
        result.outcome = UpgradeOutcome::WriteFailed;
        result.unplugged = writeFailure->status == FT_DEVICE_NOT_FOUND;
        result.failure = std::move(writeFailure);
        // Say what the chip holds now, so the user knows what to do next.
        result.after = lookAgain(session, result.unplugged);
        return result;
    }
    result.outcome = UpgradeOutcome::Upgraded;
    result.after = result.before;
    result.after->state = ControllerState::Upgraded;
    result.after->reason.clear();
    result.after->productId = GenericProductId;
    return result;
}

UpgradeResult UpgradeAt(const device::AttachedDevice& attached, const UpgradeSteps& steps) {
    if (KindOf(attached) == DeviceKind::Other) {
        UpgradeResult result;
        result.outcome = UpgradeOutcome::NotAController;
        result.before = NotAController(attached);
        return result;
    }
    PlaceRoad road(attached);
    return RunUpgrade(road, steps);
}

ControllerReading ReadAt(const device::AttachedDevice& attached, const WordsListener& wordRead) {
    ControllerReading reading;
    if (KindOf(attached) == DeviceKind::Other) {
        reading.facts = NotAController(attached);
        return reading;
    }
    PlaceRoad road(attached);
    if (road.Open(reading.failure) != ControllerRoad::Opening::Opened) {
        if (reading.failure) reading.facts = notOpened(*reading.failure);
        return reading;
    }
    reading.failure = road.Session().ReadImage(reading.image, wordRead);
    reading.facts =
        reading.failure ? Unreadable(device::Describe(*reading.failure)) : Classify(reading.image);
    return reading;
}

}  // namespace workflow
