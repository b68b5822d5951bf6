#pragma once
// One result row as plain values of the host's own.

#include <cstdint>
#include <optional>
#include <string>

namespace tessaly::host {

struct Row {
    std::string title;
    std::optional<std::string> description;
    bool use_pango = false;
    std::optional<std::string> icon;
    std::optional<uint64_t> id;

    bool operator==(const Row&) const = default;
};

}  // namespace tessaly::host
