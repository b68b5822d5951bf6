// The plugin's wiring: the five entry points, each a guarded call into the
// match-job frame, the root module loader, and the one exported symbol.

#include "boundary/guard.hpp"
#include "boundary/root_module.hpp"
#include "lib/frame.hpp"

namespace {

using tessaly::boundary::AbiString;
using tessaly::boundary::AbortGuard;
using tessaly::boundary::HandleResult;
using tessaly::boundary::Match;
using tessaly::boundary::ModuleLoadResult;
using tessaly::boundary::PluginInfo;
using tessaly::boundary::PluginRef;
using tessaly::boundary::PollResult;

void zorvex_internal_init(AbiString config_dir) {
    AbortGuard().run([&] { tessaly::lib::init(config_dir); });
}

PluginInfo zorvex_internal_info() {
    return AbortGuard().run([] { return tessaly::lib::info(); });
}

uint64_t zorvex_internal_get_matches(AbiString input) {
    return AbortGuard().run([&] { return tessaly::lib::get_matches(input); });
}

PollResult zorvex_internal_poll_matches(uint64_t id) {
    return AbortGuard().run([&] { return tessaly::lib::poll_matches(id); });
}

HandleResult zorvex_internal_handle_selection(Match selection) {
    return AbortGuard().run([&] { return tessaly::lib::handle_selection(selection); });
}

PluginRef zorvex_internal_init_root_module() {
    return tessaly::boundary::build_root_module(
        {&zorvex_internal_init, &zorvex_internal_info, &zorvex_internal_get_matches,
         &zorvex_internal_poll_matches, &zorvex_internal_handle_selection});
}

ModuleLoadResult load_root_module() {
    return tessaly::boundary::load_root_module_with(&zorvex_internal_init_root_module);
}

}  // namespace

// Writable: the host stores the loaded root module in its module_slot.
extern "C" {
__attribute__((visibility("default"))) constinit tessaly::boundary::LibraryHeader
    _1as_0lib_1header_0root_bmodule_bloader = tessaly::boundary::library_header(&load_root_module);
}
