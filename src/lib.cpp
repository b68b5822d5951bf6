// The plugin's wiring: the five entry points, each a guarded call into the
// match-job frame or a job body, the root module loader, and the one exported
// symbol. The job bodies are the ones declared by the search area; each plugin
// target links one definition of each (the real search and selection, or a
// test fixture's).

#include "boundary/guard.hpp"
#include "boundary/root_module.hpp"
#include "frame/frame.hpp"
#include "search/search.hpp"
#include "search/selection.hpp"

namespace {

using tessaly::boundary::AbiString;
using tessaly::boundary::AbortGuard;
using tessaly::boundary::HandleResult;
using tessaly::boundary::Match;
using tessaly::boundary::ModuleLoadResult;
using tessaly::boundary::PluginInfo;
using tessaly::boundary::PluginRef;
using tessaly::boundary::PollResult;
namespace frame = tessaly::frame;
namespace search = tessaly::search;

// Each guard is made on the line of its entry point's definition, so that is
// the line it reports; keep the two together.
// clang-format off
void zorvex_internal_init(AbiString config_dir) { const AbortGuard guard;
    guard.run([&] { frame::init(config_dir); });
}

PluginInfo zorvex_internal_info() { const AbortGuard guard;
    return guard.run([] { return frame::info(); });
}

uint64_t zorvex_internal_get_matches(AbiString input) { const AbortGuard guard;
    return guard.run([&] { return frame::get_matches(input, &search::get_matches); });
}

PollResult zorvex_internal_poll_matches(uint64_t id) { const AbortGuard guard;
    return guard.run([&] { return frame::poll_matches(id); });
}

HandleResult zorvex_internal_handle_selection(Match selection) { const AbortGuard guard;
    return guard.run([&] { return search::handle_selection(selection); });
}
// clang-format on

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
