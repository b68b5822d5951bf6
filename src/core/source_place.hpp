#pragma once
// A fixed place in the source: where a failure was raised, or where a guard
// stands. Made from the compilers' own builtins rather than
// std::source_location, which Clang 14 cannot build with libstdc++ 12.

#include <cstdint>

namespace tessaly {

struct SourcePlace {
    const char* file;
    uint32_t line;

    // The place of the call, when left to its defaults.
    static constexpr SourcePlace here(const char* file = __builtin_FILE(),
                                      uint32_t line = __builtin_LINE()) noexcept {
        return SourcePlace{file, line};
    }
};

}  // namespace tessaly
