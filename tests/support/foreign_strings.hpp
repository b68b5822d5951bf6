#pragma once
// Strings made by a stand-in for another library: their own table, their own
// allocations, and a log of every string that table destroys, so tests can see
// which table a destruction went through and in what order.

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/records.hpp"

namespace tessaly::testing {

inline std::vector<std::string>& foreign_destroyed() {
    static std::vector<std::string> log;
    return log;
}

inline boundary::TypeIdRecord foreign_type_id() {
    static uint64_t identity = 0;
    return boundary::TypeIdRecord{&identity, {}};
}

inline void foreign_destructor(boundary::AbiVec<uint8_t>* vec) {
    foreign_destroyed().emplace_back(reinterpret_cast<const char*>(vec->buffer), vec->length);
    if (vec->capacity != 0) {
        std::free(vec->buffer);
    }
}

inline void foreign_grow(boundary::AbiVec<uint8_t>*, uint64_t, boundary::GrowMode) {
    std::abort();  // the plugin never grows another library's vector
}
inline void foreign_shrink(boundary::AbiVec<uint8_t>*) {
    std::abort();
}

inline const boundary::VecFunctionTable<uint8_t> FOREIGN_TABLE = {
    {15, nullptr}, &foreign_type_id, &foreign_destructor, &foreign_grow, &foreign_shrink};

inline boundary::AbiString foreign_string(std::string_view text) {
    auto* buffer = static_cast<uint8_t*>(std::malloc(text.size() + 1));
    std::memcpy(buffer, text.data(), text.size());
    return boundary::AbiString{{buffer, text.size(), text.size() + 1, &FOREIGN_TABLE}};
}

}  // namespace tessaly::testing
