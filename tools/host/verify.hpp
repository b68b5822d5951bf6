#pragma once
// Verification of a plugin's LibraryHeader, done before any entry point runs:
// the marker, the loader ABI version, the root module's names and version,
// every layout description reachable from layout_check compared with the
// host's own expectation of each boundary type, the slot lock table, and the
// fifteen calling-convention self-test functions called with known inputs.
// A plugin that fails any of these is refused with a message that names the
// type and field (or header field, or self-test entry) that disagrees.

#include <cstdint>
#include <string>

#include "boundary/layout.hpp"
#include "boundary/records.hpp"
#include "core/result.hpp"

namespace tessaly::host {

struct HeaderSummary {
    std::string marker;  // without its padding
    uint32_t abi_major = 0;
    uint32_t abi_minor = 0;
    std::string root_name;
    std::string root_version;
    uint64_t layouts_checked = 0;  // distinct descriptions compared
    uint64_t self_tests_passed = 0;
    const boundary::TypeLayout* plugin_layout = nullptr;  // the description of Plugin
};

// Checks only the layout graph: `root` must describe PluginRef.
Result<HeaderSummary, std::string> verify_layouts(const boundary::TypeLayout* root);

// Calls the fifteen self-test functions; names the first entry that answers wrong.
Result<Unit, std::string> run_self_test(const boundary::AbiSelfTest* table);

// Everything above plus the header's own fields. Reads the header and calls
// only the self-test and layout type_id functions.
Result<HeaderSummary, std::string> verify_header(const boundary::LibraryHeader& header);

}  // namespace tessaly::host
