#include "strings.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_set>

namespace tessaly::host {
namespace {

using boundary::AbiString;
using boundary::AbiVec;
using boundary::GrowMode;
using boundary::TypeIdRecord;
using boundary::VecFunctionTable;

// The plugin calls these functions from its own threads, possibly while the
// process is exiting, so the state is leaked rather than destroyed at exit.
struct Ledger {
    std::mutex mutex;
    std::unordered_set<const void*> live;
    StringAccount account;
};

Ledger& ledger() {
    static Ledger* ledger = new Ledger;
    return *ledger;
}

// One word per library: its address is the host's identity.
const uint64_t HOST_IDENTITY = 0;
constexpr uint8_t HOST_FINGERPRINT[16] = {'t', 'e', 's', 's', 'a', 'l', 'y', '-',
                                          'h', 'o', 's', 't', '-', 'u', '8', 0};

// A failure inside a table function must not unwind into the plugin that
// called it; the host has no way to report it there, so it stops the process.
[[noreturn]] void table_failure(std::string_view what) noexcept {
    std::string_view parts[] = {"tessaly-host: host string table: ", what, "\n"};
    for (std::string_view part : parts) {
        (void)!::write(STDERR_FILENO, part.data(), part.size());
    }
    std::abort();
}

uint8_t* allocate(uint64_t count) noexcept {
    void* p = std::malloc(count);
    if (p == nullptr) {
        table_failure("allocation refused");
    }
    return static_cast<uint8_t*>(p);
}

TypeIdRecord table_type_id() {
    return host_type_id();
}

void table_destructor(AbiVec<uint8_t>* vec) {
    Ledger& l = ledger();
    std::lock_guard lock(l.mutex);
    if (l.live.erase(vec->buffer) == 0) {
        ++l.account.faults;
        return;
    }
    ++l.account.destroyed;
    std::free(vec->buffer);
}

// Reallocates a tracked buffer and moves its ledger entry along with it.
void reallocate(AbiVec<uint8_t>* vec, uint64_t capacity) {
    Ledger& l = ledger();
    std::lock_guard lock(l.mutex);
    if (l.live.erase(vec->buffer) == 0) {
        ++l.account.faults;
        table_failure("resize of a string the host does not own");
    }
    void* p = std::realloc(vec->buffer, capacity);
    if (p == nullptr) {
        table_failure("allocation refused");
    }
    vec->buffer = static_cast<uint8_t*>(p);
    vec->capacity = capacity;
    l.live.insert(vec->buffer);
}

void table_grow_capacity_to(AbiVec<uint8_t>* vec, uint64_t target, GrowMode mode) {
    uint64_t needed = target > vec->length ? target - vec->length : 0;
    if (vec->capacity - vec->length >= needed) {
        return;
    }
    uint64_t capacity = vec->length + needed;
    if (mode == GrowMode::at_least) {
        if (vec->capacity > std::numeric_limits<uint64_t>::max() / 2) {
            table_failure("capacity overflow");
        }
        capacity = std::max({vec->capacity * 2, capacity, uint64_t{8}});
    }
    if (capacity > uint64_t{std::numeric_limits<int64_t>::max()}) {
        table_failure("capacity overflow");
    }
    reallocate(vec, capacity);
    vec->vtable = host_byte_table();
}

// Shrinks to the length but keeps at least one byte, so the string keeps its
// own address in the ledger until it is destroyed.
void table_shrink_to_fit(AbiVec<uint8_t>* vec) {
    uint64_t capacity = std::max<uint64_t>(vec->length, 1);
    if (vec->capacity > capacity) {
        reallocate(vec, capacity);
    }
    vec->vtable = host_byte_table();
}

}  // namespace

TypeIdRecord host_type_id() {
    TypeIdRecord record{};
    record.library_identity = &HOST_IDENTITY;
    std::memcpy(record.type_fingerprint, HOST_FINGERPRINT, sizeof record.type_fingerprint);
    return record;
}

const VecFunctionTable<uint8_t>* host_byte_table() {
    // The layout pointer stays null: the plugin never checks the host's layouts.
    static const VecFunctionTable<uint8_t> table{{15, nullptr},
                                                 table_type_id,
                                                 table_destructor,
                                                 table_grow_capacity_to,
                                                 table_shrink_to_fit};
    return &table;
}

AbiString make_host_string(std::string_view text) {
    uint64_t capacity = std::max<uint64_t>(text.size(), 1);
    uint8_t* buffer = allocate(capacity);
    if (!text.empty()) {
        std::memcpy(buffer, text.data(), text.size());
    }
    Ledger& l = ledger();
    {
        std::lock_guard lock(l.mutex);
        l.live.insert(buffer);
        ++l.account.made;
    }
    return AbiString{{buffer, text.size(), capacity, host_byte_table()}};
}

StringAccount host_string_account() {
    Ledger& l = ledger();
    std::lock_guard lock(l.mutex);
    return l.account;
}

}  // namespace tessaly::host
