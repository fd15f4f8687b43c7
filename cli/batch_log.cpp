#include "batch_log.h"

#include <nlohmann/json.hpp>

namespace cli {
namespace {

// UTC, to the second, as ISO 8601 writes it.
std::string timeText(std::time_t time) {
    char text[32] = {};
    if (const std::tm* utc = std::gmtime(&time)) {
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
    }
    return text;
}

nlohmann::ordered_json orNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

}  // namespace

std::string BatchLogLine(const BatchLogEntry& entry) {
    nlohmann::ordered_json line;
    line["time"] = timeText(entry.time);
    line["location"] = entry.location;
    line["serial_number"] = orNull(entry.serialNumber);
    line["before"] = entry.before;
    line["result"] = entry.result;
    line["after"] = entry.after;
    line["reason"] = orNull(entry.reason);
    // Text the EEPROM held that is not UTF-8 must not stop the line.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool BatchLog::Open(const std::string& path, std::string& why) { return file_.Open(path, why); }

bool BatchLog::Append(const BatchLogEntry& entry, std::string& why) {
    if (!IsOpen()) return true;
    return file_.Append(BatchLogLine(entry) + "\n", why);
}

}  // namespace cli
