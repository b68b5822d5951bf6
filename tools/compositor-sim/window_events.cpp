/*
 * Turns two window lists into the event lines that describe their difference. Each JSON text is
 * parsed into a map keyed by address, then the maps are compared: first for addresses that
 * vanished, then for new or altered ones. Nothing is kept between calls. Within each pass, events
 * follow the string order of the addresses, not the order of the lists.
 */
#include "compositor-sim/window_events.hpp"

#include <simdjson.h>

#include <cstdint>
#include <map>

namespace tessaly::sim::detail {
namespace {

struct Seen {
    std::string class_;
    std::string title;
    std::int64_t workspace_id = 0;
    std::string workspace;
};

// A missing key, a non-string value or a failed outer lookup arrives here as an error and gives an
// empty string. The copy matters: the view points into the parser's memory, which ends with
// windows_of.
std::string text_of(simdjson::simdjson_result<simdjson::dom::element> value) {
    std::string_view text;
    return value.get_string().get(text) == simdjson::SUCCESS ? std::string(text) : std::string();
}

// The windows by address, without the "0x".
std::map<std::string, Seen> windows_of(std::string_view json) {
    std::map<std::string, Seen> windows;
    simdjson::dom::parser parser;
    simdjson::dom::array list;
    if (parser.parse(json.data(), json.size()).get_array().get(list) != simdjson::SUCCESS) {
        return windows;
    }
    for (simdjson::dom::element w : list) {
        std::string address = text_of(w["address"]);
        if (address.size() < 3 || !address.starts_with("0x")) {
            continue;
        }
        Seen seen{text_of(w["class"]), text_of(w["title"]), 0, text_of(w["workspace"]["name"])};
        if (w["workspace"]["id"].get_int64().get(seen.workspace_id) != simdjson::SUCCESS) {
            seen.workspace_id = 0;  // a named workspace that today's releases write without one
        }
        // "0x5a" is keyed as "5a"; if an address repeats, its last entry wins.
        windows[address.substr(2)] = std::move(seen);
    }
    return windows;
}

}  // namespace

std::vector<std::string> window_events(std::string_view before, std::string_view after) {
    const std::map<std::string, Seen> was = windows_of(before);
    const std::map<std::string, Seen> is = windows_of(after);
    std::vector<std::string> events;
    for (const auto& [address, seen] : was) {
        if (!is.contains(address)) {
            events.push_back("closewindow>>" + address);
        }
    }
    for (const auto& [address, now] : is) {
        const auto old = was.find(address);
        if (old == was.end()) {
            events.push_back("openwindow>>" + address + "," + now.workspace + "," + now.class_ + "," +
                             now.title);
            continue;
        }
        // Both parts count: workspaces without an id all read as 0, so a move from "mail" to "web"
        // shows only in the name.
        if (old->second.workspace != now.workspace || old->second.workspace_id != now.workspace_id) {
            events.push_back("movewindow>>" + address + "," + now.workspace);
            events.push_back("movewindowv2>>" + address + "," + std::to_string(now.workspace_id) +
                             "," + now.workspace);
        }
        if (old->second.title != now.title) {
            events.push_back("windowtitle>>" + address);
            events.push_back("windowtitlev2>>" + address + "," + now.title);
        }
    }
    return events;
}

}  // namespace tessaly::sim::detail
