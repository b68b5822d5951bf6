#pragma once
// Choosing a row through the reference host, and reading what it left on
// standard error and what the compositor received.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "host.hpp"

namespace tessaly::host::testing_support {

inline std::string focus_request(std::string_view pid) {
    return "j/dispatch focuswindow pid:" + std::string(pid);
}

// What the compositor receives for one choice: the window list, then the focus.
inline std::vector<std::string> list_then(std::string focus) {
    return {"j/clients", std::move(focus)};
}

// The lines of `text` that begin with "Sed".
inline std::vector<std::string> sed_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (text.compare(start, 3, "Sed") == 0) {
            lines.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return lines;
}

struct Chosen {
    Result<Selected, std::string> selected;
    std::string err;
};

inline Chosen choose(const Host& host, const Row& row) {
    ::testing::internal::CaptureStderr();
    auto selected = host.select(row);
    return {std::move(selected), ::testing::internal::GetCapturedStderr()};
}

}  // namespace tessaly::host::testing_support
