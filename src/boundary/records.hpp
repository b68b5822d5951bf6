#pragma once
// The records that cross between the launcher host and the plugin. Every one is
// a plain standard-layout structure whose byte layout is part of the contract
// with the host; the static_asserts pin each size, alignment and offset.
// Nothing here has a constructor or destructor: ownership is moved by hand
// through each owned record's own function table.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tessaly::boundary {

#define TESSALY_PIN(T, size, align)                                     \
    static_assert(sizeof(T) == (size), #T " size");                     \
    static_assert(alignof(T) == (align), #T " align");                  \
    static_assert(std::is_standard_layout_v<T>, #T " standard layout"); \
    static_assert(std::is_trivially_copyable_v<T>, #T " trivially copyable")
#define TESSALY_AT(T, field, off) \
    static_assert(offsetof(T, field) == (off), #T "." #field " offset")

// A borrowed string of static text; never freed.
struct AbiStr {
    const char* ptr;
    uint64_t len;
};
TESSALY_PIN(AbiStr, 16, 8);
TESSALY_AT(AbiStr, ptr, 0);
TESSALY_AT(AbiStr, len, 8);

// First 16 bytes of every prefix record (a record of function pointers).
struct PrefixHead {
    uint64_t accessible_fields;  // bit i: function i present
    const void* layout;          // the record's layout description
};
TESSALY_PIN(PrefixHead, 16, 8);
TESSALY_AT(PrefixHead, accessible_fields, 0);
TESSALY_AT(PrefixHead, layout, 8);

enum class GrowMode : uint32_t { exact = 0, at_least = 1 };

// Identifies the library that made a vector.
struct TypeIdRecord {
    const void* library_identity;
    uint8_t type_fingerprint[16];
};
TESSALY_PIN(TypeIdRecord, 24, 8);
TESSALY_AT(TypeIdRecord, library_identity, 0);
TESSALY_AT(TypeIdRecord, type_fingerprint, 8);

template <class T>
struct AbiVec;

template <class T>
struct VecFunctionTable {
    PrefixHead head;  // mask 15
    TypeIdRecord (*type_id)();
    void (*destructor)(AbiVec<T>* vec);
    void (*grow_capacity_to)(AbiVec<T>* vec, uint64_t target, GrowMode mode);
    void (*shrink_to_fit)(AbiVec<T>* vec);
};

// An owned vector. Without an allocation: capacity 0 and buffer == alignof(T).
template <class T>
struct AbiVec {
    T* buffer;
    uint64_t length;
    uint64_t capacity;
    const VecFunctionTable<T>* vtable;
};
TESSALY_PIN(AbiVec<uint8_t>, 32, 8);
TESSALY_AT(AbiVec<uint8_t>, buffer, 0);
TESSALY_AT(AbiVec<uint8_t>, length, 8);
TESSALY_AT(AbiVec<uint8_t>, capacity, 16);
TESSALY_AT(AbiVec<uint8_t>, vtable, 24);
TESSALY_PIN(VecFunctionTable<uint8_t>, 48, 8);
TESSALY_AT(VecFunctionTable<uint8_t>, type_id, 16);
TESSALY_AT(VecFunctionTable<uint8_t>, destructor, 24);
TESSALY_AT(VecFunctionTable<uint8_t>, grow_capacity_to, 32);
TESSALY_AT(VecFunctionTable<uint8_t>, shrink_to_fit, 40);

// Owned UTF-8 text, no terminating zero.
struct AbiString {
    AbiVec<uint8_t> inner;
};
TESSALY_PIN(AbiString, 32, 8);
TESSALY_AT(AbiString, inner, 0);

enum : uint8_t { OPTION_PRESENT = 0, OPTION_ABSENT = 1 };

// An optional value: tag 0 present, 1 absent; payload at offset 8. The payload
// of an absent value is padding and is never read.
template <class T>
struct AbiOption {
    uint8_t tag;
    T payload;
};
TESSALY_PIN(AbiOption<AbiString>, 40, 8);
TESSALY_AT(AbiOption<AbiString>, tag, 0);
TESSALY_AT(AbiOption<AbiString>, payload, 8);
TESSALY_PIN(AbiOption<uint64_t>, 16, 8);
TESSALY_AT(AbiOption<uint64_t>, tag, 0);
TESSALY_AT(AbiOption<uint64_t>, payload, 8);

// One result row.
struct Match {
    AbiString title;
    AbiOption<AbiString> description;
    bool use_pango;
    AbiOption<AbiString> icon;
    AbiOption<uint64_t> id;
};
TESSALY_PIN(Match, 136, 8);
TESSALY_AT(Match, title, 0);
TESSALY_AT(Match, description, 32);
TESSALY_AT(Match, use_pango, 72);
TESSALY_AT(Match, icon, 80);
TESSALY_AT(Match, id, 120);
TESSALY_PIN(AbiVec<Match>, 32, 8);
TESSALY_PIN(VecFunctionTable<Match>, 48, 8);

struct PluginInfo {
    AbiString name;
    AbiString icon;
};
TESSALY_PIN(PluginInfo, 64, 8);
TESSALY_AT(PluginInfo, name, 0);
TESSALY_AT(PluginInfo, icon, 32);

enum : uint8_t { POLL_READY = 0, POLL_PENDING = 1, POLL_CANCELLED = 2 };

// Ready carries the rows; Pending and Cancelled carry nothing.
struct PollResult {
    uint8_t tag;
    AbiVec<Match> rows;
};
TESSALY_PIN(PollResult, 40, 8);
TESSALY_AT(PollResult, tag, 0);
TESSALY_AT(PollResult, rows, 8);

enum : uint8_t { HANDLE_CLOSE = 0, HANDLE_REFRESH = 1, HANDLE_COPY = 2, HANDLE_STDOUT = 3 };

struct HandleResult {
    uint8_t tag;
    union {
        bool refresh;           // Refresh
        AbiVec<uint8_t> bytes;  // Copy, Stdout
    } payload;
};
TESSALY_PIN(HandleResult, 40, 8);
TESSALY_AT(HandleResult, tag, 0);
TESSALY_AT(HandleResult, payload, 8);

// The root module: a prefix record of five entry points (mask 31).
struct Plugin {
    PrefixHead head;
    void (*init)(AbiString config_dir);
    PluginInfo (*info)();
    uint64_t (*get_matches)(AbiString input);
    PollResult (*poll_matches)(uint64_t id);
    HandleResult (*handle_selection)(Match selection);
};
TESSALY_PIN(Plugin, 56, 8);
TESSALY_AT(Plugin, head, 0);
TESSALY_AT(Plugin, init, 16);
TESSALY_AT(Plugin, info, 24);
TESSALY_AT(Plugin, get_matches, 32);
TESSALY_AT(Plugin, poll_matches, 40);
TESSALY_AT(Plugin, handle_selection, 48);

using PluginRef = const Plugin*;

// Seconds plus nanoseconds; two integer eightbytes, so it travels in two registers.
struct Timeout {
    uint64_t seconds;
    uint32_t nanos;
};
TESSALY_PIN(Timeout, 16, 8);

// Functions over a one-byte lock state that starts at 0 (free); mask 15.
struct SlotLockTable {
    PrefixHead head;
    void (*lock)(uint8_t* state);
    bool (*try_lock)(uint8_t* state);
    void (*unlock)(uint8_t* state);
    bool (*try_lock_for)(uint8_t* state, Timeout timeout);
};
TESSALY_PIN(SlotLockTable, 48, 8);
TESSALY_AT(SlotLockTable, lock, 16);
TESSALY_AT(SlotLockTable, try_lock, 24);
TESSALY_AT(SlotLockTable, unlock, 32);
TESSALY_AT(SlotLockTable, try_lock_for, 40);

// Where the host stores the loaded root module, under its lock.
struct ModuleSlot {
    const void* module;
    uint8_t lock;
    const SlotLockTable* lock_table;
};
TESSALY_PIN(ModuleSlot, 24, 8);
TESSALY_AT(ModuleSlot, module, 0);
TESSALY_AT(ModuleSlot, lock, 8);
TESSALY_AT(ModuleSlot, lock_table, 16);

enum : uint8_t { LOAD_SUCCESS = 0, LOAD_FAILURE = 1 };
enum : uint8_t { LOAD_ERROR_FATAL = 1 };  // building the root module failed

struct ModuleLoadError {
    uint8_t kind;
    uint64_t rest[3];  // no meaning
};

struct ModuleLoadResult {
    uint8_t tag;
    union {
        PluginRef root;         // success
        ModuleLoadError error;  // failure
    } payload;
};
TESSALY_PIN(ModuleLoadResult, 40, 8);
TESSALY_AT(ModuleLoadResult, tag, 0);
TESSALY_AT(ModuleLoadResult, payload, 8);

// Records of the calling-convention self-test: 16-bit fields packed in order.
struct U16x1 {
    uint16_t a;
};
struct U16x2 {
    uint16_t a;
    uint16_t b;
};
struct U16x1x1 {
    U16x1 a;
    U16x1 b;
};
TESSALY_PIN(U16x1, 2, 2);
TESSALY_PIN(U16x2, 4, 2);
TESSALY_PIN(U16x1x1, 4, 2);

struct AbiSelfTest {
    uint32_t (*t1)(U16x1);
    uint32_t (*t2)(U16x1);
    U16x1 (*t3)(uint32_t);
    U16x1 (*t4)(uint32_t);
    uint64_t (*t5)(U16x2);
    uint64_t (*t6)(U16x2);
    uint64_t (*t7)(U16x2);
    U16x2 (*t8)(uint64_t);
    U16x2 (*t9)(uint64_t);
    U16x2 (*t10)(uint64_t);
    uint64_t (*t11)(U16x1, U16x1);
    uint64_t (*t12)(U16x1, U16x1);
    U16x1x1 (*t13)(uint64_t);
    U16x1x1 (*t14)(uint64_t);
    uint64_t (*t15)(uint16_t, uint16_t, uint16_t, uint16_t);
};
TESSALY_PIN(AbiSelfTest, 120, 8);

struct TypeLayout;  // layout.hpp

struct LayoutCheck {
    uint8_t tag;  // 0: a description follows
    const TypeLayout* description;
};

// The library's one exported symbol. Writable: the host fills module_slot.
struct LibraryHeader {
    char marker[32];
    uint32_t abi_major;
    uint32_t abi_minor;
    AbiStr root_base_name;
    AbiStr root_name;
    AbiStr root_version;
    LayoutCheck layout_check;
    const AbiSelfTest* abi_self_test;
    void (*init_globals)(const void* host_globals);
    ModuleSlot module_slot;
    ModuleLoadResult (*load_root_module)();
};
TESSALY_PIN(LibraryHeader, 152, 8);
TESSALY_AT(LibraryHeader, marker, 0);
TESSALY_AT(LibraryHeader, abi_major, 32);
TESSALY_AT(LibraryHeader, abi_minor, 36);
TESSALY_AT(LibraryHeader, root_base_name, 40);
TESSALY_AT(LibraryHeader, root_name, 56);
TESSALY_AT(LibraryHeader, root_version, 72);
TESSALY_AT(LibraryHeader, layout_check, 88);
TESSALY_AT(LibraryHeader, abi_self_test, 104);
TESSALY_AT(LibraryHeader, init_globals, 112);
TESSALY_AT(LibraryHeader, module_slot, 120);
TESSALY_AT(LibraryHeader, load_root_module, 144);

inline constexpr const char* HEADER_SYMBOL = "_1as_0lib_1header_0root_bmodule_bloader";

#undef TESSALY_PIN
#undef TESSALY_AT

}  // namespace tessaly::boundary
