// The built plugins as the host sees them: one exported symbol, and a header
// that reads as the loader expects once the library is loaded.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/records.hpp"

namespace tessaly {
namespace {

// Returns what the command printed. If the pipe can't be opened the result is empty and no failure
// is recorded here, so the caller's comparison has to catch it. For a pipeline, the status checked
// at the end is that of its last command.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        out.append(buffer, n);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

class Plugin : public ::testing::TestWithParam<const char*> {};

TEST_P(Plugin, ExportsOnlyTheLibraryHeader) {
    // The posix format puts the symbol's name first on each line, so cut keeps the name alone; the
    // quotes hold a path with spaces together.
    std::string symbols = run(std::string("nm -D --defined-only --format=posix '") + GetParam() +
                              "' | cut -d' ' -f1");
    EXPECT_EQ(symbols, std::string(boundary::HEADER_SYMBOL) + "\n");
}

TEST_P(Plugin, HeaderIsReadableAfterLoading) {
    // RTLD_NOW makes an unresolved function fail here rather than at its first call. RTLD_LOCAL
    // keeps the header symbol, which each plugin exports under the same name, out of the global
    // scope.
    void* handle = dlopen(GetParam(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto* header = static_cast<boundary::LibraryHeader*>(dlsym(handle, boundary::HEADER_SYMBOL));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->abi_major, 0u);
    EXPECT_EQ(header->abi_minor, 11u);
    EXPECT_EQ(std::string_view(header->root_name.ptr, header->root_name.len), "zorvex_plugin");
    EXPECT_EQ(header->module_slot.module, nullptr);

    boundary::ModuleLoadResult first = header->load_root_module();
    boundary::ModuleLoadResult second = header->load_root_module();
    ASSERT_EQ(first.tag, boundary::LOAD_SUCCESS);
    ASSERT_EQ(second.tag, boundary::LOAD_SUCCESS);
    // Each call builds its own block, yet the bytes must agree, padding included, since memcmp
    // reads that too.
    EXPECT_NE(first.payload.root, second.payload.root);
    EXPECT_EQ(std::memcmp(first.payload.root, second.payload.root, sizeof(boundary::Plugin)), 0);

    // The host stores the module under the slot's own lock.
    boundary::ModuleSlot& slot = header->module_slot;
    slot.lock_table->lock(&slot.lock);
    slot.module = first.payload.root;
    // The lock is not recursive: even the thread holding it is refused.
    EXPECT_FALSE(slot.lock_table->try_lock(&slot.lock));
    slot.lock_table->unlock(&slot.lock);
    EXPECT_EQ(slot.lock, 0);
    // The library stays loaded: the blocks it built are never freed, and stay
    // reachable for a leak checker.
    static auto* built = new std::vector<boundary::PluginRef>;
    // The first block stays reachable through the slot; the second has only this vector.
    built->push_back(second.payload.root);
}

INSTANTIATE_TEST_SUITE_P(Built, Plugin,
                         ::testing::Values(TESSALY_PLUGIN_PATH, TESSALY_TESTBODIES_PATH,
                                           TESSALY_SKEWED_PATH),
                         [](const auto& info) {
                             std::string_view path = info.param;
                             // Skips the slash and three more characters, then replaces what a
                             // test name may not contain: "/x/libabc-d.so" gives "abc_d_so".
                             std::string name(path.substr(path.rfind('/') + 4));
                             for (char& c : name) {
                                 if (c == '-' || c == '.') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
}  // namespace tessaly
