#include "own_terminal.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>

#include "search/row_id.hpp"

namespace tessaly::pick {
namespace {

// A chain longer than this is a /proc that lies; the walk stops there.
constexpr int MOST_ANCESTORS = 256;

// The parent of `pid` from /proc/PID/stat, whose second field (the command
// name, in parentheses) may hold spaces and parentheses itself: the fields
// after it start after its last ')'.
std::uint32_t parent_of(std::uint32_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return 0;
    }
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 4 >= line.size()) {
        return 0;
    }
    // ") S 1234 ...": the state, then the parent.
    const std::size_t start = line.find(' ', name_end + 2);
    if (start == std::string::npos) {
        return 0;
    }
    std::uint32_t parent = 0;
    const char* first = line.data() + start + 1;
    const auto [end, ec] = std::from_chars(first, line.data() + line.size(), parent);
    return ec == std::errc{} && end != first ? parent : 0;
}

}  // namespace

std::vector<std::uint32_t> ancestor_pids() {
    std::vector<std::uint32_t> ancestors;
    auto pid = static_cast<std::uint32_t>(::getppid());
    while (pid > 1 && ancestors.size() < MOST_ANCESTORS &&
           std::find(ancestors.begin(), ancestors.end(), pid) == ancestors.end()) {
        ancestors.push_back(pid);
        pid = parent_of(pid);
    }
    return ancestors;
}

bool is_ancestors_window(const host::RowView& row, std::span<const std::uint32_t> ancestors) {
    if (!row.id) {
        return false;
    }
    const std::uint32_t pid = search::row_key(*row.id).pid;
    return std::find(ancestors.begin(), ancestors.end(), pid) != ancestors.end();
}

}  // namespace tessaly::pick
