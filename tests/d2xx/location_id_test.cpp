// Location ids of our backends: the DWORD form of a bus and port path.
#include "location_id.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

namespace location = d2xx::location;
using location::Place;

TEST(LocationId, PlacesRoundTripThroughTheIdAndTheText) {
    struct Case {
        Place place;
        DWORD id;
        const char* text;
    };
    const Case cases[] = {
        {{1, {2, 3}}, 0x02218000, "1-2.3"},
        {{1, {1}}, 0x02100000, "1-1"},
        {{127, {31, 31, 31, 31, 31}}, 0xFFFFFFFF, "127-31.31.31.31.31"},
        {{3, {4, 1, 2, 7, 9}},
         (3u << 25) | (4u << 20) | (1u << 15) | (2u << 10) | (7u << 5) | 9u,
         "3-4.1.2.7.9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(location::encode(c.place), c.id);
        EXPECT_EQ(location::decode(c.id), std::optional<Place>(c.place));
        EXPECT_EQ(location::format(c.place), c.text);
        EXPECT_EQ(location::parse(c.text), std::optional<Place>(c.place));
    }
}

TEST(LocationId, PlacesOutsideTheFormatHaveNoId) {
    const Place cases[] = {
        {0, {1}},                 // no bus 0
        {128, {1}},               // bus beyond seven bits
        {1, {}},                  // the root hub itself
        {1, {32}},                // port beyond five bits
        {1, {0}},                 // no port 0
        {1, {1, 2, 3, 4, 5, 6}},  // deeper than five ports
    };
    for (const auto& place : cases) {
        SCOPED_TRACE(location::format(place));
        EXPECT_EQ(location::encode(place), 0u);
    }
}

TEST(LocationId, IdsThatNameNoPlaceDecodeToNothing) {
    const DWORD cases[] = {
        0,                             // the "no location" id
        0x02000000,                    // a bus without ports
        0x00200000,                    // ports without a bus
        (1u << 25) | (2u << 15),       // a gap before the second port
        (1u << 25) | (1u << 20) | 3u,  // a gap before the last port
    };
    for (const DWORD id : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(location::decode(id), std::nullopt);
    }
}

TEST(LocationId, TextOfAnotherShapeIsRejected) {
    for (const char* text :
         {"",     "1",    "1-",   "-2",   "1-2.",  "1-.2",       "1-2..3",
          "01-2", "1-02", "1-0",  "0-1",  "128-1", "1-32",       "1-2.3.4.5.6.7",
          "1-2a", "a-2",  "1- 2", "+1-2", "1-2-3", "0x02218000", "99999999999-1"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(location::parse(text), std::nullopt);
    }
}

}  // namespace
