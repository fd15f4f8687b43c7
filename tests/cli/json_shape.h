// The JSON documents' shape as thermaport-cli.1 documents it: exactly these
// keys, each of these types. A key added, dropped or retyped fails here
// first, before a script that reads it fails in the field.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace clitest {

using nlohmann::json;

inline std::set<std::string> keysOf(const json& j) {
    std::set<std::string> keys;
    for (const auto& item : j.items()) keys.insert(item.key());
    return keys;
}

inline bool isStringOrNull(const json& j) { return j.is_string() || j.is_null(); }
inline bool isCount(const json& j) { return j.is_number_integer() && j.get<long long>() >= 0; }
inline bool isCountOrNull(const json& j) { return isCount(j) || j.is_null(); }

inline void ExpectEepromShape(const json& j) {
    ASSERT_TRUE(j.is_object()) << j;
    EXPECT_EQ(keysOf(j), (std::set<std::string>{"state", "reason", "vendor_id", "product_id",
                                                "manufacturer", "description", "serial_number"}))
        << j;
    const std::set<std::string> states{"old",          "upgraded",   "interrupted",
                                       "bad checksum", "unreadable", "other"};
    EXPECT_TRUE(j["state"].is_string() && states.count(j["state"].get<std::string>())) << j;
    EXPECT_TRUE(isStringOrNull(j["reason"])) << j;
    EXPECT_TRUE(isCountOrNull(j["vendor_id"])) << j;
    EXPECT_TRUE(isCountOrNull(j["product_id"])) << j;
    for (const char* key : {"manufacturer", "description", "serial_number"}) {
        EXPECT_TRUE(j[key].is_string()) << key << ": " << j;
    }
}

inline void ExpectPlaceShape(const json& j) {
    EXPECT_TRUE(j["location"].is_string()) << j;
    EXPECT_TRUE(isCount(j["location_id"])) << j;
    EXPECT_TRUE(j["description"].is_string()) << j;
    EXPECT_TRUE(j["serial_number"].is_string()) << j;
}

inline void ExpectControllerShape(const json& j) {
    ASSERT_TRUE(j.is_object()) << j;
    EXPECT_EQ(keysOf(j), (std::set<std::string>{"location", "location_id", "description",
                                                "serial_number", "eeprom"}))
        << j;
    ExpectPlaceShape(j);
    ExpectEepromShape(j["eeprom"]);
}

inline void ExpectUpgradeEntryShape(const json& j) {
    ASSERT_TRUE(j.is_object()) << j;
    EXPECT_EQ(keysOf(j), (std::set<std::string>{"location", "location_id", "eeprom", "result",
                                                "reason", "after"}))
        << j;
    EXPECT_TRUE(j["location"].is_string()) << j;
    EXPECT_TRUE(isCount(j["location_id"])) << j;
    ExpectEepromShape(j["eeprom"]);
    const std::set<std::string> results{"upgraded", "would upgrade", "not needed", "refused",
                                        "failed"};
    EXPECT_TRUE(j["result"].is_string() && results.count(j["result"].get<std::string>())) << j;
    const bool bad = j["result"] == "refused" || j["result"] == "failed";
    EXPECT_EQ(j["reason"].is_string(), bad) << j;
    EXPECT_TRUE(j["reason"].is_string() || j["reason"].is_null()) << j;
    if (j["after"].is_null()) return;
    EXPECT_EQ(j["result"], "failed") << "only a failed write is read again: " << j;
    ExpectEepromShape(j["after"]);
}

// A line of the batch log (upgrade --log): what became of one controller.
inline void ExpectBatchLogLineShape(const json& j) {
    ASSERT_TRUE(j.is_object()) << j;
    EXPECT_EQ(keysOf(j), (std::set<std::string>{"time", "location", "serial_number", "before",
                                                "result", "after", "reason"}))
        << j;
    // UTC to the second: 2026-12-15T09:30:00Z.
    EXPECT_TRUE(j["time"].is_string() && j["time"].get<std::string>().size() == 20 &&
                j["time"].get<std::string>().back() == 'Z' &&
                j["time"].get<std::string>()[10] == 'T')
        << j;
    EXPECT_TRUE(j["location"].is_string()) << j;
    EXPECT_TRUE(isStringOrNull(j["serial_number"])) << j;
    const std::set<std::string> states{"old",          "upgraded",   "interrupted",
                                       "bad checksum", "unreadable", "other"};
    for (const char* key : {"before", "after"}) {
        EXPECT_TRUE(j[key].is_string() && states.count(j[key].get<std::string>())) << key << j;
    }
    const std::set<std::string> results{"upgraded", "would upgrade", "not needed", "refused",
                                        "failed"};
    EXPECT_TRUE(j["result"].is_string() && results.count(j["result"].get<std::string>())) << j;
    const bool bad = j["result"] == "refused" || j["result"] == "failed";
    EXPECT_EQ(j["reason"].is_string(), bad) << j;
    EXPECT_TRUE(isStringOrNull(j["reason"])) << j;
}

// Every document starts alike; the rest depends on the command. An empty
// `command`: a command line that names none, whose document says null.
inline void ExpectDocumentShape(const json& doc, const std::string& command) {
    ASSERT_TRUE(doc.is_object()) << doc;
    EXPECT_EQ(doc["program"], "thermaport-cli");
    EXPECT_TRUE(doc["version"].is_string());
    if (command.empty()) {
        EXPECT_TRUE(doc["command"].is_null()) << doc;
        EXPECT_TRUE(doc.contains("error")) << "only an error names no command: " << doc;
    } else {
        EXPECT_EQ(doc["command"], command);
    }
    EXPECT_TRUE(isCount(doc["exit_status"])) << doc;
    std::set<std::string> keys{"program", "version", "command", "exit_status"};
    if (doc.contains("error")) {
        EXPECT_TRUE(doc["error"].is_string() && !doc["error"].get<std::string>().empty()) << doc;
        EXPECT_NE(doc["exit_status"], 0) << doc;
        EXPECT_TRUE(doc["controllers"].is_array()) << doc;
        keys.insert({"error", "controllers"});
        for (const auto& c : doc["controllers"]) ExpectControllerShape(c);
    } else if (command == "list") {
        keys.insert("controllers");
        for (const auto& c : doc["controllers"]) ExpectControllerShape(c);
    } else if (command == "upgrade") {
        keys.insert({"dry_run", "controllers", "summary"});
        EXPECT_TRUE(doc["dry_run"].is_boolean());
        for (const auto& c : doc["controllers"]) ExpectUpgradeEntryShape(c);
        EXPECT_EQ(keysOf(doc["summary"]),
                  (std::set<std::string>{"upgraded", "would_upgrade", "not_needed", "refused",
                                         "failed", "not_touched"}));
        for (const auto& item : doc["summary"].items()) {
            EXPECT_TRUE(isCount(item.value())) << item.key();
        }
    } else if (command == "dump") {
        keys.insert({"controller", "file", "image", "fields"});
        ExpectControllerShape(doc["controller"]);
        EXPECT_TRUE(isStringOrNull(doc["file"]));
        EXPECT_TRUE(doc["image"].is_string());
        EXPECT_EQ(doc["image"].get<std::string>().size(), 256u);
        EXPECT_TRUE(doc["fields"].is_object() || doc["fields"].is_null());
    }
    EXPECT_EQ(keysOf(doc), keys) << doc;
}

}  // namespace clitest
