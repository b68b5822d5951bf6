/*
 * Builds the owned records that cross the boundary and takes them apart again. Text enters through
 * `concat`, which measures first and copies second; rows are assembled by plain field copies, so
 * ownership passes along with the bits. The `destroy` overloads nest down to the string one, which
 * calls the record's own table and then resets the record.
 */
#include "boundary/values.hpp"

#include <cstring>

#include "boundary/vectors.hpp"
#include "core/fatal.hpp"

namespace tessaly::boundary {

AbiString empty_string() noexcept {
    return AbiString{{unallocated_buffer<uint8_t>(), 0, 0, &BYTE_TABLE}};
}

AbiString make_string(std::string_view text) {
    return concat({text});
}

AbiString concat(std::initializer_list<std::string_view> parts) {
    uint64_t total = 0;
    for (std::string_view part : parts) {
        // Subtracting keeps the test itself from wrapping: with `total` at 10, a part may hold at
        // most UINT64_MAX - 10 bytes.
        if (part.size() > UINT64_MAX - total) {
            fatal("capacity overflow");
        }
        total += part.size();
    }
    AbiString s = empty_string();
    if (total == 0) {
        return s;
    }
    grow_capacity_to(s.inner, total, GrowMode::exact);
    for (std::string_view part : parts) {
        // An empty view may have a null `data()`, which memcpy must not be given even for zero
        // bytes.
        if (!part.empty()) {
            // `length` doubles as the write offset: "ab", ": " and "c" land at 0, 2 and 4, leaving
            // length 5.
            std::memcpy(s.inner.buffer + s.inner.length, part.data(), part.size());
            s.inner.length += part.size();
        }
    }
    return s;
}

std::string_view text_of(const AbiString& s) noexcept {
    return std::string_view(reinterpret_cast<const char*>(s.inner.buffer),
                            static_cast<size_t>(s.inner.length));
}

void destroy(AbiString& s) noexcept {
    s.inner.vtable->destructor(&s.inner);
    s = empty_string();
}

AbiOption<AbiString> some(AbiString value) noexcept {
    AbiOption<AbiString> present{};
    present.tag = OPTION_PRESENT;
    present.payload = value;
    return present;
}

AbiOption<uint64_t> some(uint64_t value) noexcept {
    AbiOption<uint64_t> present{};
    present.tag = OPTION_PRESENT;
    present.payload = value;
    return present;
}

void destroy(AbiOption<AbiString>& o) noexcept {
    if (o.tag == OPTION_PRESENT) {
        destroy(o.payload);
    }
    o = none<AbiString>();
}

Match make_match(AbiString title, AbiOption<AbiString> description, AbiOption<AbiString> icon,
                 AbiOption<uint64_t> id) noexcept {
    Match row{};
    row.title = title;
    row.description = description;
    row.use_pango = false;
    row.icon = icon;
    row.id = id;
    return row;
}

void destroy(Match& row) noexcept {
    destroy(row.title);
    destroy(row.description);
    destroy(row.icon);
}

AbiVec<Match> empty_rows() noexcept {
    return AbiVec<Match>{unallocated_buffer<Match>(), 0, 0, &MATCH_TABLE};
}

void push(AbiVec<Match>& rows, Match row) {
    uint64_t target = rows.length + 1;
    // A foreign table must do its own growing, because the buffer came from its allocator. With
    // the plugin's table, capacity goes 0, 4, 8 as rows are added.
    if (rows.vtable == &MATCH_TABLE) {
        grow_capacity_to(rows, target, GrowMode::at_least);
    } else {
        rows.vtable->grow_capacity_to(&rows, target, GrowMode::at_least);
    }
    // Growth may have moved the buffer, so its address is read only now.
    rows.buffer[rows.length] = row;
    rows.length += 1;
}

void destroy(AbiVec<Match>& rows) noexcept {
    rows.vtable->destructor(&rows);
    rows = empty_rows();
}

void destroy(PluginInfo& info) noexcept {
    destroy(info.name);
    destroy(info.icon);
}

HandleResult close_result() noexcept {
    HandleResult result{};
    result.tag = HANDLE_CLOSE;
    return result;
}

}  // namespace tessaly::boundary
