#include "boundary/vectors.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "boundary/descriptions.hpp"
#include "boundary/guard.hpp"
#include "boundary/values.hpp"
#include "core/fatal.hpp"
#include "core/large_blocks.hpp"

namespace tessaly::boundary {
namespace {

// Only the address of this word matters: it is the same for every vector this
// library makes and differs from every other library's.
constinit uint64_t LIBRARY_IDENTITY = 0;

constexpr uint8_t TYPE_FINGERPRINT[16] = {0x74, 0x65, 0x73, 0x73, 0x61, 0x6c, 0x79, 0x2d,
                                          0x76, 0x65, 0x63, 0x2d, 0x30, 0x2e, 0x31, 0x31};

template <class T>
struct ElementRules;

template <>
struct ElementRules<uint8_t> {
    static constexpr uint64_t floor = BYTE_GROWTH_FLOOR;
    static const VecFunctionTable<uint8_t>* table() { return &BYTE_TABLE; }
    static void destroy(uint8_t&) {}
};

template <>
struct ElementRules<Match> {
    static constexpr uint64_t floor = MATCH_GROWTH_FLOOR;
    static const VecFunctionTable<Match>* table() { return &MATCH_TABLE; }
    static void destroy(Match& row) { boundary::destroy(row); }
};

// Sizes stay within what a pointer difference can span, so no element index
// or byte offset into a buffer can overflow.
template <class T>
size_t byte_size(uint64_t count) {
    constexpr uint64_t limit = static_cast<uint64_t>(PTRDIFF_MAX) / sizeof(T);
    if (count > limit) {
        fatal("capacity overflow");
    }
    return static_cast<size_t>(count * sizeof(T));
}

// A buffer of LARGE_BLOCK_BYTES or more is mapped for itself: the host may
// destroy it on any thread, and the C library keeps a large block freed into
// a short-lived worker's arena for good. Which kind a buffer is follows from
// its capacity alone.
bool is_mapped(size_t bytes) noexcept {
    return bytes >= LARGE_BLOCK_BYTES;
}

template <class T>
void release_buffer(AbiVec<T>& vec) noexcept {
    if (vec.capacity == 0) {
        return;
    }
    const size_t bytes = static_cast<size_t>(vec.capacity) * sizeof(T);
    if (is_mapped(bytes)) {
        detail::unmap_block(vec.buffer, bytes);
    } else {
        std::free(vec.buffer);
    }
}

template <class T>
void reallocate(AbiVec<T>& vec, uint64_t new_capacity) {
    const size_t bytes = byte_size<T>(new_capacity);
    const size_t old_bytes = static_cast<size_t>(vec.capacity) * sizeof(T);
    if (!is_mapped(bytes) && !is_mapped(old_bytes)) {
        void* old = vec.capacity == 0 ? nullptr : static_cast<void*>(vec.buffer);
        void* fresh = std::realloc(old, bytes);
        if (fresh == nullptr) {
            fatal("allocation refused by the heap");
        }
        vec.buffer = static_cast<T*>(fresh);
        vec.capacity = new_capacity;
        return;
    }
    void* fresh = is_mapped(bytes) ? detail::try_map_block(bytes) : std::malloc(bytes);
    if (fresh == nullptr) {
        fatal("allocation refused by the heap");
    }
    if (vec.length != 0) {
        std::memcpy(fresh, vec.buffer, static_cast<size_t>(vec.length) * sizeof(T));
    }
    release_buffer(vec);
    vec.buffer = static_cast<T*>(fresh);
    vec.capacity = new_capacity;
}

template <class T>
void grow(AbiVec<T>& vec, uint64_t target, GrowMode mode) {
    uint64_t needed = target > vec.length ? target - vec.length : 0;
    if (vec.capacity - vec.length < needed) {
        uint64_t required = vec.length + needed;
        uint64_t new_capacity = required;
        if (mode == GrowMode::at_least) {
            if (vec.capacity > UINT64_MAX / 2) {
                fatal("capacity overflow");
            }
            uint64_t doubled = vec.capacity * 2;
            new_capacity = std::max({doubled, required, ElementRules<T>::floor});
        }
        reallocate(vec, new_capacity);
    }
    // Also when nothing had to grow.
    vec.vtable = ElementRules<T>::table();
}

template <class T>
void shrink(AbiVec<T>& vec) {
    if (vec.capacity > vec.length) {
        if (vec.length == 0) {
            release_buffer(vec);
            vec.buffer = unallocated_buffer<T>();
            vec.capacity = 0;
        } else {
            reallocate(vec, vec.length);
        }
    }
    vec.vtable = ElementRules<T>::table();
}

template <class T>
void destroy_elements(AbiVec<T>& vec) {
    for (uint64_t i = 0; i < vec.length; ++i) {
        ElementRules<T>::destroy(vec.buffer[i]);
    }
    release_buffer(vec);
}

// The host-facing table functions: each a guarded trampoline. Each guard is
// made on the line of its function's definition, so that is the line it
// reports; keep the two together.
// clang-format off
TypeIdRecord table_type_id() { const AbortGuard guard;
    return guard.run([] { return type_id(); });
}

template <class T>
void table_destructor(AbiVec<T>* vec) { const AbortGuard guard;
    guard.run([&] { destroy_elements(*vec); });
}

template <class T>
void table_grow(AbiVec<T>* vec, uint64_t target, GrowMode mode) { const AbortGuard guard;
    guard.run([&] { grow(*vec, target, mode); });
}

template <class T>
void table_shrink(AbiVec<T>* vec) { const AbortGuard guard;
    guard.run([&] { shrink(*vec); });
}
// clang-format on

constexpr uint64_t TABLE_FUNCTIONS = 0b1111;

}  // namespace

constinit const VecFunctionTable<uint8_t> BYTE_TABLE = {{TABLE_FUNCTIONS, &BYTE_TABLE_LAYOUT},
                                                        &table_type_id,
                                                        &table_destructor<uint8_t>,
                                                        &table_grow<uint8_t>,
                                                        &table_shrink<uint8_t>};

constinit const VecFunctionTable<Match> MATCH_TABLE = {{TABLE_FUNCTIONS, &MATCH_TABLE_LAYOUT},
                                                       &table_type_id,
                                                       &table_destructor<Match>,
                                                       &table_grow<Match>,
                                                       &table_shrink<Match>};

TypeIdRecord type_id() noexcept {
    TypeIdRecord record{};
    record.library_identity = &LIBRARY_IDENTITY;
    for (size_t i = 0; i < sizeof TYPE_FINGERPRINT; ++i) {
        record.type_fingerprint[i] = TYPE_FINGERPRINT[i];
    }
    return record;
}

void grow_capacity_to(AbiVec<uint8_t>& vec, uint64_t target, GrowMode mode) {
    grow(vec, target, mode);
}
void grow_capacity_to(AbiVec<Match>& vec, uint64_t target, GrowMode mode) {
    grow(vec, target, mode);
}
void shrink_to_fit(AbiVec<uint8_t>& vec) {
    shrink(vec);
}
void shrink_to_fit(AbiVec<Match>& vec) {
    shrink(vec);
}

}  // namespace tessaly::boundary
