/*
 * Builds the root module from a set of entry points, turns a failed build into a tagged result,
 * and keeps one host globals address. That address sits behind a lock byte for writers and an
 * atomic flag for readers.
 */
#include "boundary/root_module.hpp"

#include <atomic>
#include <cstdlib>

#include "boundary/guard.hpp"
#include "core/fatal.hpp"

namespace tessaly::boundary {
namespace {

constinit uint8_t GLOBALS_LOCK = 0;
// Set after HOST_GLOBALS is written; an acquire load that sees true makes the pointer readable
// without the lock.
constinit std::atomic<bool> GLOBALS_STORED{false};
constinit const void* HOST_GLOBALS = nullptr;

}  // namespace

PluginRef build_root_module(const EntryPoints& entries) {
    void* block = std::aligned_alloc(alignof(Plugin), sizeof(Plugin));
    if (block == nullptr) {
        fatal("allocation refused by the heap");
    }
    Plugin* root = static_cast<Plugin*>(block);
    root->head = PrefixHead{PLUGIN_FUNCTIONS, &PLUGIN_LAYOUT};
    root->init = entries.init;
    root->info = entries.info;
    root->get_matches = entries.get_matches;
    root->poll_matches = entries.poll_matches;
    root->handle_selection = entries.handle_selection;
    return root;
}

ModuleLoadResult load_root_module_with(PluginRef (*init_root_module)()) noexcept {
    ModuleLoadResult result{};
    try {
        result.payload.root = init_root_module();
        result.tag = LOAD_SUCCESS;
    } catch (...) {
        describe_current_failure(SourcePlace::here());
        result.tag = LOAD_FAILURE;
        result.payload.error = ModuleLoadError{LOAD_ERROR_FATAL, {0, 0, 0}};
    }
    return result;
}

void init_globals(const void* host_globals) noexcept {
    if (GLOBALS_STORED.load(std::memory_order_acquire)) {
        return;
    }
    SLOT_LOCK_TABLE.lock(&GLOBALS_LOCK);
    // Two callers can both pass the unlocked test, so the second to get the lock must look again
    // or it would replace the first address.
    if (!GLOBALS_STORED.load(std::memory_order_relaxed)) {
        HOST_GLOBALS = host_globals;
        GLOBALS_STORED.store(true, std::memory_order_release);
    }
    SLOT_LOCK_TABLE.unlock(&GLOBALS_LOCK);
}

bool host_globals_stored() noexcept {
    return GLOBALS_STORED.load(std::memory_order_acquire);
}

const void* host_globals() noexcept {
    // A stored null also returns nullptr; host_globals_stored tells the two cases apart.
    return host_globals_stored() ? HOST_GLOBALS : nullptr;
}

}  // namespace tessaly::boundary
