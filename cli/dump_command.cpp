// dump: the chosen controller's 128-byte EEPROM image, read only, saved to
// a file (replacing it whole, or leaving it as it was) or written to
// standard output (-o -), and/or printed as JSON.
#include <cstdio>

#include "ControllerRule.h"
#include "command.h"
#include "location_text.h"
#include "replacement_file.h"

namespace cli {

int Command::Dump() {
    if (options_.output.empty() && !options_.json) {
        return Decline(UsageError("dump needs -o FILE (or --json to print the fields)"));
    }
    const bool toStandardOutput = options_.output == "-";
    if (toStandardOutput && options_.json) {
        return Decline(
            UsageError("-o - writes the image to standard output, where --json would print too: "
                       "choose one"));
    }
    const Choice choice = Choose();
    if (choice.declined) return Decline(*choice.declined);
    const device::AttachedDevice& device = choice.devices.front();
    const std::string where = LocationText(device.location);

    // The file is made ready before the chip is read: a path that cannot be
    // written is the command line's fault, and found out at once.
    const bool saving = !options_.output.empty() && !toStandardOutput;
    ReplacementFile file;
    std::string why;
    if (saving && !file.Create(options_.output, why)) {
        return Decline(UsageError("cannot write " + options_.output + ": " + why));
    }

    const workflow::ControllerReading reading = ReadOne(device);
    if (workflow::KindOf(device) == workflow::DeviceKind::Other) {
        // Named by its place, and no controller by what it reports: not read.
        const std::string message = where + ": " + reading.facts.reason + "; nothing read";
        return Decline({kExitFailed, message + "\n", message, {}});
    }
    if (reading.failure) {
        const std::string message = where + ": failed: " + device::Describe(*reading.failure);
        return Decline({kExitFailed, message + "\n", message, {Found{device, reading}}});
    }

    if (saving && !file.Commit(reading.image.data(), reading.image.size(), why)) {
        const std::string message = "Cannot write " + options_.output + ": " + why;
        return Decline({kExitUsage, message + "\n", message, {Found{device, reading}}});
    }

    if (toStandardOutput) {
        console_.binaryOutput();
        console_.out.write(reinterpret_cast<const char*>(reading.image.data()),
                           static_cast<std::streamsize>(reading.image.size()));
        console_.out.flush();
        Note("Wrote the 128-byte EEPROM image of " + where + " (" +
             workflow::StateName(reading.facts.state) + ") to standard output");
    }
    if (options_.json) {
        Json doc = Document("dump");
        doc["controller"] = ControllerJson(Found{device, reading});
        doc["file"] = saving ? Json(options_.output) : Json(nullptr);
        std::string hex;
        char pair[3];
        for (const auto byte : reading.image) {
            std::snprintf(pair, sizeof pair, "%02x", byte);
            hex += pair;
        }
        doc["image"] = hex;
        doc["fields"] = DecodedFieldsJson(reading.image);
        doc["exit_status"] = kExitOk;
        console_.out << doc.dump(2) << '\n';
    }
    if (saving) {
        Note("Saved the 128-byte EEPROM image of " + where + " (" +
             workflow::StateName(reading.facts.state) + ") to " + options_.output);
    }
    return kExitOk;
}

}  // namespace cli
