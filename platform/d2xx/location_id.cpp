#include "location_id.h"

#include <charconv>

namespace d2xx::location {
namespace {

constexpr int kBusShift = 25;
constexpr int kMaxBus = 127;
constexpr int kPortBits = 5;
constexpr int kMaxPort = (1 << kPortBits) - 1;
constexpr DWORD kPortMask = kMaxPort;

int portShift(std::size_t position) {
    return kBusShift - kPortBits * static_cast<int>(position + 1);
}

// A decimal number from 1 to `max`, no sign, no leading zero.
std::optional<int> number(std::string_view text, int max) {
    if (text.empty() || text.front() == '0') return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

DWORD encode(const Place& place) {
    if (place.bus < 1 || place.bus > kMaxBus) return 0;
    if (place.ports.empty() || place.ports.size() > kMaxPorts) return 0;
    DWORD id = static_cast<DWORD>(place.bus) << kBusShift;
    for (std::size_t i = 0; i < place.ports.size(); ++i) {
        const int port = place.ports[i];
        if (port < 1 || port > kMaxPort) return 0;
        id |= static_cast<DWORD>(port) << portShift(i);
    }
    return id;
}

std::optional<Place> decode(DWORD location) {
    Place place;
    place.bus = static_cast<int>(location >> kBusShift);
    if (place.bus == 0) return std::nullopt;
    bool ended = false;
    for (std::size_t i = 0; i < kMaxPorts; ++i) {
        const int port = static_cast<int>((location >> portShift(i)) & kPortMask);
        if (port == 0) {
            ended = true;
        } else if (ended) {
            return std::nullopt;  // a port after a gap: no place of ours
        } else {
            place.ports.push_back(port);
        }
    }
    if (place.ports.empty()) return std::nullopt;
    return place;
}

std::string format(const Place& place) {
    std::string text = std::to_string(place.bus) + "-";
    for (std::size_t i = 0; i < place.ports.size(); ++i) {
        if (i > 0) text += '.';
        text += std::to_string(place.ports[i]);
    }
    return text;
}

std::optional<Place> parse(const std::string& text) {
    const auto dash = text.find('-');
    if (dash == std::string::npos) return std::nullopt;
    const auto bus = number(std::string_view(text).substr(0, dash), kMaxBus);
    if (!bus) return std::nullopt;
    Place place{*bus, {}};
    std::string_view rest = std::string_view(text).substr(dash + 1);
    while (true) {
        const auto dot = rest.find('.');
        const auto port = number(rest.substr(0, dot), kMaxPort);
        if (!port || place.ports.size() == kMaxPorts) return std::nullopt;
        place.ports.push_back(*port);
        if (dot == std::string_view::npos) break;
        rest = rest.substr(dot + 1);
    }
    return place;
}

}  // namespace d2xx::location
