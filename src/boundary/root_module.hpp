#pragma once
// The loader's side of the header: building root module blocks, the globals
// hook, and the LibraryHeader value itself. The plugin target defines the
// exported header from `library_header` with its own load function.

#include <cstdint>

#include "boundary/descriptions.hpp"
#include "boundary/layout.hpp"
#include "boundary/records.hpp"
#include "boundary/self_test.hpp"
#include "boundary/slot_lock.hpp"

namespace tessaly::boundary {

// The five entry points, in the order of the Plugin record.
struct EntryPoints {
    decltype(Plugin::init) init;
    decltype(Plugin::info) info;
    decltype(Plugin::get_matches) get_matches;
    decltype(Plugin::poll_matches) poll_matches;
    decltype(Plugin::handle_selection) handle_selection;
};

inline constexpr uint64_t PLUGIN_FUNCTIONS = 0b11111;

// Allocates a new 56-byte block on the heap, fills its head and entry points,
// and returns it; the block is never freed. A refused allocation is fatal.
PluginRef build_root_module(const EntryPoints& entries);

// Runs `init_root_module` and reports its block as success, or any failure
// that escapes it as failure kind 1. Nothing escapes to the caller.
ModuleLoadResult load_root_module_with(PluginRef (*init_root_module)()) noexcept;

// Stores the host's globals address if none is stored yet, under the plugin's
// own one-byte lock; the first address wins.
void init_globals(const void* host_globals) noexcept;

// Whether a host globals address is stored, and which.
bool host_globals_stored() noexcept;
const void* host_globals() noexcept;

// The header's content, with `load` as its load_root_module function.
constexpr LibraryHeader library_header(ModuleLoadResult (*load)()) noexcept {
    LibraryHeader h{};
    size_t i = 0;
    for (; HEADER_MARKER[i] != '\0'; ++i) {
        h.marker[i] = HEADER_MARKER[i];
    }
    for (; i < sizeof h.marker; ++i) {
        h.marker[i] = ' ';
    }
    h.abi_major = 0;
    h.abi_minor = 11;
    h.root_base_name = AbiStr{"zorvex_plugin", 13};
    h.root_name = AbiStr{"zorvex_plugin", 13};
    h.root_version = AbiStr{"0.1.0", 5};
    h.layout_check.tag = 0;
    h.layout_check.description = &PLUGIN_REF_LAYOUT;
    h.abi_self_test = &SELF_TEST;
    h.init_globals = &init_globals;
    h.module_slot.module = nullptr;
    h.module_slot.lock = 0;
    h.module_slot.lock_table = &SLOT_LOCK_TABLE;
    h.load_root_module = load;
    return h;
}

}  // namespace tessaly::boundary
