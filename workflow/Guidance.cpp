#include "Guidance.h"

#include "UpgradeController.h"
#include "hex_text.h"

namespace workflow {
namespace {

std::string deviceInWords(const device::AttachedDevice& d) {
    std::string words = d.description.empty() ? std::string("An FTDI device") : d.description;
    words += " (" + d2xx::hex4(d.vendorId) + ":" + d2xx::hex4(d.productId);
    if (!d.serialNumber.empty()) words += ", serial number " + d.serialNumber;
    return words + ")";
}

Guidance advice(Advice a, Written written = Written::Nothing) {
    Guidance g;
    g.advice = a;
    g.written = written;
    return g;
}

// A device the system kept from us, by why.
Guidance refused(const d2xx::core::DeviceRefusal& refusal) {
    Guidance g = advice(refusal.refusal.cause == d2xx::Refusal::Cause::Denied ? Advice::NotPermitted
                                                                              : Advice::Held);
    g.refusal = refusal;
    return g;
}

Guidance notOpened(const device::Failure& failure) {
    if (failure.refusal) return refused(*failure.refusal);
    switch (failure.status) {
        case FT_DEVICE_NOT_FOUND:
            // By serial number: no device carries it. At a place: it is gone.
            return advice(failure.call == device::Call::OpenBySerialNumber ? Advice::NoController
                                                                           : Advice::Unplugged);
        case FT_DEVICE_NOT_OPENED:
            return advice(Advice::Held);
        default:
            break;
    }
    return advice(Advice::OpenFailed);
}

Guidance notRead(const device::Failure& failure) {
    switch (failure.status) {
        case FT_NOT_SUPPORTED:
            return advice(Advice::OtherChip);  // not an FT232R: its EEPROM is not read
        case FT_DEVICE_NOT_FOUND:
            return advice(Advice::Unplugged);
        default:
            break;
    }
    return advice(Advice::ReadFailed);
}

Guidance afterFailedWrite(const UpgradeResult& result) {
    const Written written = result.written();
    if (result.unplugged) return advice(Advice::UnpluggedWriting, written);
    switch (written) {
        case Written::Nothing:
            return advice(Advice::WriteFailed, written);
        case Written::Changed:
            return advice(Advice::Upgraded, written);
        case Written::Partly:
            return advice(Advice::FinishCutShort, written);
        case Written::Unknown:
            break;
    }
    return advice(Advice::WriteUnknown, written);
}

std::string refusalWords(const Guidance& g) {
    return g.refusal && !g.refusal->refusal.detail.empty() ? " (" + g.refusal->refusal.detail + ")"
                                                           : std::string();
}

const std::string& serial() { return ControllerSerialNumber; }

}  // namespace

Guidance GuidanceFor(const UpgradeResult& result) {
    switch (result.outcome) {
        case UpgradeOutcome::NoDevice:
            return advice(Advice::NoDevice);
        case UpgradeOutcome::NotOpened:
            return result.failure ? notOpened(*result.failure) : advice(Advice::OpenFailed);
        case UpgradeOutcome::NotRecognised:
            if (result.failure) return notRead(*result.failure);
            {
                Guidance g = advice(Advice::NotRecognised);
                g.productId = result.before.productId;
                return g;
            }
        case UpgradeOutcome::NotAController:
            return advice(Advice::NotAController);
        case UpgradeOutcome::NotNeeded:
            // Upgraded, but it still enumerates as it did before.
            if (result.device && result.device->productId == OldProductId) {
                return advice(Advice::AlreadyUpgraded);
            }
            return advice(Advice::None);
        case UpgradeOutcome::Stopped:
            return advice(Advice::Stopped);
        case UpgradeOutcome::WouldUpgrade:
            return advice(Advice::None);
        case UpgradeOutcome::Upgraded:
            return advice(Advice::Upgraded, Written::Changed);
        case UpgradeOutcome::WriteFailed:
            return afterFailedWrite(result);
    }
    return advice(Advice::None);
}

Guidance GuidanceFor(const SearchResult& result) {
    if (result.count == 0) return advice(Advice::NoDevice);
    if (result.devices.empty()) {
        // Not listed: all there is to go by is the description query's answer.
        if (result.descriptionFailure &&
            result.descriptionFailure->status == FT_DEVICE_NOT_OPENED) {
            return advice(Advice::Held);
        }
        return advice(Advice::None);
    }
    const device::AttachedDevice& first = result.devices.front();
    const DeviceKind kind = KindOf(first);
    if (first.refusal && kind != DeviceKind::Other) {
        return refused({*first.refusal, first.vendorId, first.productId, first.location});
    }
    Guidance g;
    switch (kind) {
        case DeviceKind::Other:
            g = advice(Advice::NotAController);
            g.device = deviceInWords(first);
            g.controllers = result.controllers;
            return g;
        case DeviceKind::PerhapsCutShort:
            g = advice(Advice::PerhapsCutShort);
            g.device = deviceInWords(first);
            return g;
        case DeviceKind::Controller:
            break;
    }
    if (result.controllers > 1) {
        g = advice(Advice::Several);
        g.controllers = result.controllers;
        return g;
    }
    return advice(Advice::None);
}

Guidance ChooserCancelled() { return advice(Advice::ChooserCancelled); }

Guidance GuidanceOf(Advice a) { return advice(a); }

const char* AdviceKey(Advice a) {
    switch (a) {
        case Advice::None:
            return "";
        case Advice::NoDevice:
            return "no-device";
        case Advice::NoController:
            return "no-controller";
        case Advice::NotAController:
            return "not-a-controller";
        case Advice::OtherChip:
            return "other-chip";
        case Advice::PerhapsCutShort:
            return "perhaps-cut-short";
        case Advice::Several:
            return "several";
        case Advice::NotPermitted:
            return "not-permitted";
        case Advice::Held:
            return "held";
        case Advice::OpenFailed:
            return "open-failed";
        case Advice::Unplugged:
            return "unplugged";
        case Advice::ReadFailed:
            return "read-failed";
        case Advice::NotRecognised:
            return "not-recognised";
        case Advice::AlreadyUpgraded:
            return "not-plugged-in-again";
        case Advice::Stopped:
            return "stopped";
        case Advice::Upgraded:
            return "upgraded";
        case Advice::UnpluggedWriting:
            return "unplugged-writing";
        case Advice::FinishCutShort:
            return "finish-cut-short";
        case Advice::WriteFailed:
            return "write-failed";
        case Advice::WriteUnknown:
            return "write-unknown";
        case Advice::ChooserCancelled:
            return "chooser-cancelled";
    }
    return "";
}

std::string GuidanceText(const Guidance& g) {
    switch (g.advice) {
        case Advice::None:
            return "";
        case Advice::NoDevice:
            return "No FTDI device was found. Plug the controller straight into this computer, not "
                   "through a hub, and press Look for Device again. Nothing was written.";
        case Advice::NoController:
            return "No controller is plugged in: none of the FTDI devices here carries the "
                   "controllers' serial number, " +
                   serial() +
                   ". A device of another maker is left alone. Nothing was written. Plug the "
                   "controller in and press Look for Device again.";
        case Advice::NotAController:
            return g.device +
                   " is not a Quorvex controller, so Thermaport leaves it alone. Nothing was "
                   "written." +
                   (g.controllers > 0 ? " A controller is plugged in as well: Upgrade finds it by "
                                        "its serial number."
                                      : " Plug the controller in and press Look for Device again.");
        case Advice::OtherChip:
            return "The device with the controllers' serial number is another kind of FTDI chip, "
                   "not the controllers' FT232R, so it is not a controller. Nothing was read from "
                   "its memory and nothing was written.";
        case Advice::PerhapsCutShort:
            return g.device +
                   " names itself as an FT232R does when its settings cannot be trusted: it may "
                   "be a controller whose upgrade was cut short. Press Upgrade: if it is one, "
                   "Upgrade finishes it; another maker's device is left alone. Nothing has been "
                   "written.";
        case Advice::Several:
            return std::to_string(g.controllers) +
                   " controllers are plugged in. Upgrade takes one at a time: each press upgrades "
                   "the next one that still needs it. Nothing has been written yet.";
        case Advice::NotPermitted:
            return "The system did not let Thermaport open the controller: this user has no "
                   "permission to use it" +
                   refusalWords(g) +
                   ". On Linux, Thermaport's udev rule gives the user at the computer that "
                   "permission: install the thermaport package, which puts the rule in place, or "
                   "copy its rule file, 60-thermaport.rules, to /etc/udev/rules.d/. Then unplug "
                   "the controller and plug it back in. Nothing was read or written.";
        case Advice::Held:
            return "Another program or a driver holds the controller" + refusalWords(g) +
                   ", so Thermaport could not open it. Close the controller's own software, or a "
                   "virtual machine the controller is passed to, and try again. Nothing was read "
                   "or written.";
        case Advice::OpenFailed:
            return "The controller could not be opened. Unplug it, plug it back in and try again. "
                   "Nothing was read or written.";
        case Advice::Unplugged:
            return "The controller went away before it was read whole. Nothing was written. Plug "
                   "it back in, press Look for Device, then Upgrade.";
        case Advice::ReadFailed:
            return "The controller's settings memory could not be read whole: the memory is blank "
                   "or corrupt (its checksum is wrong, and nothing vouches for what it should "
                   "hold), or the cable is loose. Nothing was "
                   "written: Thermaport writes only what it has read whole. Plug the controller "
                   "straight in and try again; if this comes back, the controller needs servicing "
                   "by Quorvex.";
        case Advice::NotRecognised:
            return "The device with the controllers' serial number carries the product id " +
                   (g.productId ? d2xx::hex4(*g.productId) : std::string("shown")) +
                   ", neither the old configuration (0xd4c0) nor the generic id (0x6001): it is "
                   "not a controller this program changes. Nothing was written.";
        case Advice::AlreadyUpgraded:
            return "This controller already carries the generic id 0x6001 (24577), but it comes "
                   "up with its old id until it is plugged in again: unplug it and plug it back "
                   "in. Nothing was written.";
        case Advice::Stopped:
            return "The program was asked to end before the change was made. Nothing was "
                   "written.";
        case Advice::Upgraded:
            return "The controller now carries the generic id 0x6001 (24577); the product id "
                   "shown is the one it had before. Unplug it and plug it back in now: only then "
                   "does it come up with its new id. Only the product id and its checksum were "
                   "changed.";
        case Advice::UnpluggedWriting:
            return "The controller went away while its settings were being changed. Part of the "
                   "change may have been written: the controller holds its old settings, or a "
                   "change that the next Upgrade finishes. Plug it back in, press Look for Device "
                   "(it may now name itself \"FT232R USB UART\"), then Upgrade: that finishes it.";
        case Advice::FinishCutShort:
            return "The change was cut short: part of it was written. Press Upgrade again: it "
                   "finishes the change.";
        case Advice::WriteFailed:
            return "The controller did not take the change: what was written did not read back, "
                   "even when it was sent again. Nothing was changed: it holds its settings as "
                   "they "
                   "were read. Unplug it, plug it straight into the computer (not through a hub) "
                   "and press Upgrade again; if it fails the same way, this controller does not "
                   "keep its settings as they are written and needs servicing by Quorvex.";
        case Advice::WriteUnknown:
            return "What the controller holds now could not be read back, so part of the change "
                   "may have been written. Unplug it, plug it back in and press Upgrade again: it "
                   "finishes the change or makes it anew.";
        case Advice::ChooserCancelled:
            return "Nothing was chosen in the browser's list, so nothing was done and nothing was "
                   "written. Press Look for Device to choose the controller.";
    }
    return "";
}

std::string GuidanceLine(const Guidance& g) {
    switch (g.advice) {
        case Advice::None:
            return "";
        case Advice::NoDevice:
            return "nothing written; plug the controller straight in";
        case Advice::NoController:
            return "nothing written; no device carries the serial number " + serial();
        case Advice::NotAController:
            return "nothing written";
        case Advice::OtherChip:
            return "not an FT232R, so not a controller; nothing read or written";
        case Advice::PerhapsCutShort:
            return "may be a controller cut short: upgrading finishes it if so";
        case Advice::Several:
            return std::to_string(g.controllers) + " controllers plugged in";
        case Advice::NotPermitted:
            return "no permission" + refusalWords(g) +
                   "; nothing read or written: install Thermaport's udev rule "
                   "(60-thermaport.rules), then plug it in again";
        case Advice::Held:
            return "another program or driver holds it" + refusalWords(g) +
                   "; nothing read or written";
        case Advice::OpenFailed:
            return "nothing read or written; plug it in again and retry";
        case Advice::Unplugged:
            return "it went away; nothing written: plug it back in and upgrade it";
        case Advice::ReadFailed:
            return "nothing written: only an image read whole is written";
        case Advice::NotRecognised:
            return "not a controller this program changes; nothing written";
        case Advice::AlreadyUpgraded:
            return "nothing written; unplug it and plug it back in to see 0403:6001";
        case Advice::Stopped:
            return "stopped before writing; nothing written";
        case Advice::Upgraded:
            return "unplug it and plug it back in now";
        case Advice::UnpluggedWriting:
            return "unplugged while written: plug it back in and upgrade it again to finish it";
        case Advice::FinishCutShort:
            return "the change was cut short: upgrade it again to finish it";
        case Advice::WriteFailed:
            return "the controller did not keep the writes and is as it was read; nothing "
                   "changed; unplug it, plug it back in and upgrade it again";
        case Advice::WriteUnknown:
            return "it cannot be read now: plug it back in and upgrade it again";
        case Advice::ChooserCancelled:
            return "nothing chosen; nothing done";
    }
    return "";
}

}  // namespace workflow
