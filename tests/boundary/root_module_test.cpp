/*
 * Loads the plugin's root module through load_root_module_with, once with a builder that works and
 * once with one that fails, and checks the tagged result in each case. The stub entry points exist
 * so that their addresses can be compared with the fields of the built block. The remaining tests
 * cover the host globals, which are stored once for the whole process, and the content of the
 * library header.
 */
#include "boundary/root_module.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "boundary/descriptions.hpp"
#include "core/fatal.hpp"

namespace tessaly::boundary {
namespace {

void init_entry(AbiString) {}
PluginInfo info_entry() {
    return {};
}
uint64_t get_matches_entry(AbiString) {
    return 0;
}
PollResult poll_entry(uint64_t) {
    return {};
}
HandleResult select_entry(Match) {
    return {};
}

PluginRef build() {
    return build_root_module(
        {&init_entry, &info_entry, &get_matches_entry, &poll_entry, &select_entry});
}

PluginRef build_fails() {
    fatal("building the root module failed on purpose");
}

// Root module blocks are never freed; keeping them reachable tells a leak
// checker so.
ModuleLoadResult load() {
    // The vector is never deleted either, so the blocks can still be reached through the static
    // pointer when a leak checker looks at exit.
    static auto* built = new std::vector<PluginRef>;
    ModuleLoadResult result = load_root_module_with(&build);
    if (result.tag == LOAD_SUCCESS) {
        built->push_back(result.payload.root);
    }
    return result;
}

TEST(RootModule, EachLoadBuildsANewBlockWithTheSameContent) {
    ModuleLoadResult first = load();
    ModuleLoadResult second = load();
    ASSERT_EQ(first.tag, LOAD_SUCCESS);
    ASSERT_EQ(second.tag, LOAD_SUCCESS);
    PluginRef a = first.payload.root;
    PluginRef b = second.payload.root;
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    // The comparison is bytewise, so two loads must agree in every byte of the block, not just in
    // the fields checked below.
    EXPECT_EQ(std::memcmp(a, b, sizeof(Plugin)), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(Plugin), 0u);
    EXPECT_EQ(a->head.accessible_fields, 31u);
    EXPECT_EQ(a->head.layout, &PLUGIN_LAYOUT);
    EXPECT_EQ(a->init, &init_entry);
    EXPECT_EQ(a->info, &info_entry);
    EXPECT_EQ(a->get_matches, &get_matches_entry);
    EXPECT_EQ(a->poll_matches, &poll_entry);
    EXPECT_EQ(a->handle_selection, &select_entry);
}

TEST(RootModule, AFailedBuildIsReportedAsKindOne) {
    // The call to fatal inside the builder must not end the process here: it comes back as a
    // LOAD_FAILURE result, whose payload holds an error instead of a root.
    ModuleLoadResult result = load_root_module_with(&build_fails);
    EXPECT_EQ(result.tag, LOAD_FAILURE);
    EXPECT_EQ(result.payload.error.kind, LOAD_ERROR_FATAL);
}

TEST(RootModule, InitGlobalsKeepsTheFirstAddress) {
    int first = 0, second = 0;
    // This needs a process in which init_globals has not run yet, since the first address stays
    // stored. That address belongs to a local, so no later test may read through it.
    EXPECT_FALSE(host_globals_stored());
    init_globals(&first);
    init_globals(&second);
    EXPECT_TRUE(host_globals_stored());
    EXPECT_EQ(host_globals(), &first);
}

TEST(RootModule, HeaderContent) {
    constexpr LibraryHeader h = library_header(&load);
    std::string_view marker(h.marker, sizeof h.marker);
    EXPECT_EQ(marker.substr(0, std::strlen(HEADER_MARKER)), HEADER_MARKER);
    // Whatever follows the marker text in its fixed-size field must be spaces; a NUL would be
    // found here as well and fail the check.
    EXPECT_EQ(marker.find_first_not_of(' ', std::strlen(HEADER_MARKER)), std::string_view::npos);
    EXPECT_EQ(h.abi_major, 0u);
    EXPECT_EQ(h.abi_minor, 11u);
    for (const AbiStr& s : {h.root_base_name, h.root_name}) {
        EXPECT_EQ(std::string_view(s.ptr, s.len), "zorvex_plugin");
    }
    EXPECT_EQ(std::string_view(h.root_version.ptr, h.root_version.len), "0.1.0");
    EXPECT_EQ(h.layout_check.tag, 0);
    EXPECT_EQ(h.layout_check.description, &PLUGIN_REF_LAYOUT);
    EXPECT_EQ(h.abi_self_test, &SELF_TEST);
    EXPECT_EQ(h.init_globals, &init_globals);
    EXPECT_EQ(h.module_slot.module, nullptr);
    EXPECT_EQ(h.module_slot.lock, 0);
    EXPECT_EQ(h.module_slot.lock_table, &SLOT_LOCK_TABLE);
    EXPECT_EQ(h.load_root_module, &load);
}

}  // namespace
}  // namespace tessaly::boundary
