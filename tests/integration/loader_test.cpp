// Loading real plugin libraries: the shipped plugin is accepted and its root
// module lands in the header's slot; a library whose header, layouts or
// calling convention disagree with the host is refused, naming what differs.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>

#include "cli.hpp"
#include "support/plugin_host.hpp"
#include "verify.hpp"

namespace tessaly::host {
namespace {

using namespace testing_support;
using boundary::FieldLayout;
using boundary::FunctionLayout;
using boundary::LayoutKind;
using boundary::LibraryHeader;
using boundary::TypeLayout;
using boundary::VariantLayout;

TEST(Loader, AcceptsThePluginAndStoresItsRootModule) {
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    const LibraryHeader& h = host.header();
    // The slot inside the library's header and the host must hold the same module pointer, not two
    // equal modules.
    EXPECT_EQ(h.module_slot.module, &host.plugin());
    EXPECT_EQ(host.summary().root_name, "zorvex_plugin");
    EXPECT_EQ(host.summary().root_version, "0.1.0");
    EXPECT_EQ(host.summary().self_tests_passed, 15u);
    // PluginRef, Plugin, five functions and the records and tables behind them.
    EXPECT_GE(host.summary().layouts_checked, 20u);

    // The slot's lock is free again after loading.
    uint8_t* lock = &host.header().module_slot.lock;
    // A successful try_lock leaves the lock held, so the unlock below is part of the check: the
    // header belongs to the loaded library, which the rest of the process shares.
    ASSERT_TRUE(h.module_slot.lock_table->try_lock(lock));
    h.module_slot.lock_table->unlock(lock);

    // Loading the same library again reuses the module in its slot.
    auto again = Host::load(TESSALY_PLUGIN_PATH);
    ASSERT_TRUE(again) << again.error();
    // Compares addresses: a second module built for the second load would have the same contents
    // and still fail here.
    EXPECT_EQ(&again.value().plugin(), &host.plugin());
}

TEST(Loader, InfoCallsAreIndependentRecords) {
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    boundary::PluginInfo a = host.plugin().info();
    boundary::PluginInfo b = host.plugin().info();
    // Both records are still alive here, so different addresses prove separate allocations. The
    // comparison has to come before the strings are taken, since a freed address may be handed out
    // again.
    EXPECT_NE(a.name.inner.buffer, b.name.inner.buffer);
    EXPECT_NE(a.icon.inner.buffer, b.icon.inner.buffer);
    EXPECT_EQ(take_string(a.name), "Tessaly");
    EXPECT_EQ(take_string(a.icon), "help-about");
    EXPECT_EQ(take_string(b.name), "Tessaly");
    EXPECT_EQ(take_string(b.icon), "help-about");
    EXPECT_EQ(host.plugin_faults(), 0u);
}

// This library is really built with a different `Match`, so the refusal is seen through the whole
// load and not just through the verifier, as in the altered copies below.
TEST(Loader, RefusesTheSkewedMatchLayout) {
    auto host = Host::load(TESSALY_SKEWED_PATH);
    ASSERT_FALSE(host);
    EXPECT_NE(host.error().find("layout of `Match`"), std::string::npos) << host.error();
    EXPECT_NE(host.error().find("6 fields, expected 5"), std::string::npos) << host.error();
}

// A deep, writable copy of a plugin's description graph, so one description
// can be altered and the whole graph verified again.
class Shadow {
  public:
    // The copy covers the description records, their arrays and the links between them. Names and
    // function pointers still point into the plugin, so the library must stay loaded while a
    // Shadow is in use.
    explicit Shadow(const TypeLayout* root) : root_(copy(root)) {}
    const TypeLayout* root() const { return root_; }

    // The first description named `name`, or with that name as a prefix of a generic.
    TypeLayout& named(std::string_view name) {
        // The map is ordered by the address of the original, so among descriptions with equal
        // names the one at the lowest address is found. The name is read from the copy: once a
        // skew has renamed a description, its old name no longer finds it.
        for (auto& [from, to] : copies_) {
            std::string_view n(to->name.ptr, to->name.len);
            if (n == name) {
                return *to;
            }
        }
        ADD_FAILURE() << "no description named " << name;
        // There is no reference to return for a missing name, so the run stops here instead of
        // altering some unrelated record.
        std::abort();
    }
    // The search respects the current field_count, so a field cut off by lowering the count can no
    // longer be found. The const_cast is sound because the array is one of this object's own
    // vectors, whose elements are not const.
    FieldLayout& field(TypeLayout& t, std::string_view name) {
        for (uint64_t i = 0; i < t.field_count; ++i) {
            if (std::string_view(t.fields[i].name.ptr, t.fields[i].name.len) == name) {
                return const_cast<FieldLayout&>(t.fields[i]);
            }
        }
        ADD_FAILURE() << "no field " << name;
        std::abort();
    }
    // The index is not checked, so it must be below the description's original variant count.
    VariantLayout& variant(TypeLayout& t, uint64_t i) {
        return const_cast<VariantLayout&>(t.variants[i]);
    }
    // Takes a description reached through this copy, such as the type of a field found with
    // field(). One from the plugin's own graph would have the loaded library's record altered, and
    // one that is not a function has no record to return.
    FunctionLayout& function(const TypeLayout* fn) {
        return const_cast<FunctionLayout&>(*fn->function);
    }

  private:
    // Walks the graph depth first, copying each record shallowly and then redirecting its pointers
    // to copies. A null link stays null, which is how a variant without payload or a function
    // without result keeps its meaning.
    TypeLayout* copy(const TypeLayout* t) {
        if (t == nullptr) {
            return nullptr;
        }
        // A description reached by several paths is copied once, so altering it changes what each
        // of those paths sees, as in the plugin's graph.
        if (auto it = copies_.find(t); it != copies_.end()) {
            return it->second;
        }
        TypeLayout* c = &layouts_.emplace_back(*t);
        // Has to be recorded before the links are followed. A description that leads back to
        // itself then finds this unfinished copy and stops; recorded at the end, it would recurse
        // without limit.
        copies_[t] = c;
        if (t->fields) {
            // The recursion below adds more vectors to the same deque while this reference is in
            // use. Adding at the end of a deque leaves existing elements where they are; a vector
            // of vectors could move them and leave the reference dangling.
            auto& fs = fields_.emplace_back(t->fields, t->fields + t->field_count);
            c->fields = fs.data();
            for (auto& f : fs) {
                f.type = copy(f.type);
            }
        }
        if (t->variants) {
            // Same scheme as for the fields: the array gets its final size here and is not resized
            // later, so the pointer stored in the copy stays valid.
            auto& vs = variants_.emplace_back(t->variants, t->variants + t->variant_count);
            c->variants = vs.data();
            for (auto& v : vs) {
                v.payload = copy(v.payload);
            }
        }
        c->target = copy(t->target);
        if (t->function) {
            FunctionLayout& f = functions_.emplace_back(*t->function);
            // The parameter list is an array of pointers to descriptions, so both the array and
            // what it points at are replaced. With no parameters the vector is empty and the count
            // stays 0.
            auto& ps = params_.emplace_back(f.params, f.params + f.param_count);
            for (auto& p : ps) {
                p = copy(p);
            }
            f.params = ps.data();
            f.result = copy(f.result);
            c->function = &f;
        }
        return c;
    }

    // Maps each original description to its copy, for reuse during copying and for lookup by name
    // afterwards.
    std::map<const TypeLayout*, TypeLayout*> copies_;
    // The containers own the copies, and the graph points into them with raw pointers. They are
    // deques so that growing them does not move what is already linked.
    std::deque<TypeLayout> layouts_;
    std::deque<std::vector<FieldLayout>> fields_;
    std::deque<std::vector<VariantLayout>> variants_;
    std::deque<FunctionLayout> functions_;
    std::deque<std::vector<const TypeLayout*>> params_;
    // Must stay the last member: members are initialised in order of declaration, and the call
    // that sets this one fills all the containers above.
    TypeLayout* root_;
};

// The result refers to the caller's characters without copying them, so it needs text that
// outlives the description, such as the literals used here. The length leaves out the terminating
// null.
boundary::AbiStr str(const char* s) {
    return {s, std::strlen(s)};
}

// One alteration of an otherwise valid graph, with the text its refusal must contain. The text
// names the type and the values found and expected, so a refusal for another reason does not pass.
struct LayoutSkew {
    const char* name;
    std::function<void(Shadow&)> skew;
    const char* refusal;  // part of the message
};

void PrintTo(const LayoutSkew& c, std::ostream* os) {
    *os << c.name;
}

class LayoutRefusal : public ::testing::TestWithParam<LayoutSkew> {};

TEST_P(LayoutRefusal, NamesTheTypeAndField) {
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    Shadow shadow(host.header().layout_check.description);
    // Shows that the copying itself changes nothing the verifier looks at, so the refusal below
    // can come from the skew alone. Each case works on a fresh Shadow, and the loaded plugin,
    // shared with other tests, keeps its real descriptions.
    ASSERT_TRUE(verify_layouts(shadow.root())) << "the unaltered copy must pass";
    GetParam().skew(shadow);
    auto r = verify_layouts(shadow.root());
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(GetParam().refusal), std::string::npos) << r.error();
}

// Each case changes one property and leaves the rest consistent with the original. Dropping a
// field, variant or parameter lowers just the count; the array keeps its entries. With PluginInfo
// the count goes from 2 to 1, so `icon` is the one reported missing.
INSTANTIATE_TEST_SUITE_P(
    Skews, LayoutRefusal,
    ::testing::Values(
        LayoutSkew{"FieldOffset", [](Shadow& s) { s.field(s.named("Match"), "icon").offset = 88; },
                   "layout of `Match`: field `icon` at offset 88, expected 80"},
        LayoutSkew{"FieldOrder",
                   [](Shadow& s) {
                       // The two names change places while offsets and types stay put, so nothing
                       // but the order of names can be refused. Both references are found before
                       // the swap starts; index 1 is the first position that differs.
                       TypeLayout& m = s.named("Match");
                       std::swap(s.field(m, "description").name, s.field(m, "icon").name);
                   },
                   "layout of `Match`: field 1 named `icon`, expected `description`"},
        LayoutSkew{"FieldDropped", [](Shadow& s) { s.named("PluginInfo").field_count = 1; },
                   "layout of `PluginInfo`: 1 fields, expected 2: field `icon` missing"},
        LayoutSkew{"Size", [](Shadow& s) { s.named("AbiString").size = 24; },
                   "layout of `AbiString`: size 24, expected 32"},
        LayoutSkew{"Alignment", [](Shadow& s) { s.named("Match").alignment = 16; },
                   "layout of `Match`: alignment 16, expected 8"},
        LayoutSkew{"PackageVersion",
                   [](Shadow& s) { s.named("Plugin").package_version = str("0.2.0"); },
                   "layout of `Plugin`: package version `0.2.0`, expected `0.1.0`"},
        LayoutSkew{"Package", [](Shadow& s) { s.named("HandleResult").package = str("other"); },
                   "layout of `HandleResult`: package `other`, expected `zorvex-interface`"},
        LayoutSkew{"Discriminant",
                   [](Shadow& s) { s.variant(s.named("PollResult"), 1).discriminant = 5; },
                   "layout of `PollResult`: variant `Pending` has discriminant 5, expected 1"},
        LayoutSkew{"VariantDropped", [](Shadow& s) { s.named("HandleResult").variant_count = 3; },
                   "layout of `HandleResult`: 3 variants, expected 4"},
        LayoutSkew{"VariantName",
                   [](Shadow& s) { s.variant(s.named("GrowMode"), 1).name = str("atleast"); },
                   "layout of `GrowMode`: variant 1 named `atleast`, expected `at_least`"},
        LayoutSkew{"PayloadMissing",
                   [](Shadow& s) { s.variant(s.named("HandleResult"), 1).payload = nullptr; },
                   "layout of `HandleResult`: variant `Refresh` carries nothing"},
        LayoutSkew{"ParameterDropped",
                   [](Shadow& s) {
                       // The member is looked up in the root record, and its type leads to the
                       // function's description. The refusal names the member, `poll_matches`.
                       TypeLayout& p = s.named("Plugin");
                       s.function(s.field(p, "poll_matches").type).param_count = 0;
                   },
                   "layout of `poll_matches`: 0 parameters, expected 1"},
        LayoutSkew{"ResultDropped",
                   [](Shadow& s) {
                       // A null result pointer is how a description says that a function returns
                       // nothing.
                       TypeLayout& p = s.named("Plugin");
                       s.function(s.field(p, "info").type).result = nullptr;
                   },
                   "layout of `info`: returns nothing, expected a result"},
        LayoutSkew{"TypeName", [](Shadow& s) { s.named("PluginInfo").name = str("Info"); },
                   "layout of `PluginInfo`: named `Info`, expected `PluginInfo`"},
        LayoutSkew{"Kind", [](Shadow& s) { s.named("Plugin").kind = LayoutKind::Struct; },
                   "layout of `Plugin`: kind struct, expected prefix record"},
        LayoutSkew{"TypeIdMissing", [](Shadow& s) { s.named("Match").type_id = nullptr; },
                   "layout of `Match`: no type_id function"}),
    [](const auto& info) { return std::string(info.param.name); });

// The skew gets the self-test table as a separate argument because the header holds just a pointer
// to it.
struct HeaderSkew {
    const char* name;
    std::function<void(LibraryHeader&, boundary::AbiSelfTest&)> skew;
    const char* refusal;
};

void PrintTo(const HeaderSkew& c, std::ostream* os) {
    *os << c.name;
}

class HeaderRefusal : public ::testing::TestWithParam<HeaderSkew> {};

TEST_P(HeaderRefusal, NamesTheHeaderField) {
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    // Copying the header copies its pointers, not what they lead to. The self-test table is
    // therefore copied too and the header pointed at that copy; otherwise a skew would aim at the
    // loaded library's own table. Both copies live until the end of the test, as the header needs
    // the table whenever it is verified.
    LibraryHeader h = host.header();
    boundary::AbiSelfTest tests = *h.abi_self_test;
    h.abi_self_test = &tests;
    ASSERT_TRUE(verify_header(h)) << "the unaltered copy must pass";
    GetParam().skew(h, tests);
    auto r = verify_header(h);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(GetParam().refusal), std::string::npos) << r.error();
}

// A swapped pair of self-tests leaves both entries callable, so the fault shows in the answers and
// not in a null check. The message names the lower entry of the pair: 8 for the swap of 8 and 9.
INSTANTIATE_TEST_SUITE_P(
    Skews, HeaderRefusal,
    ::testing::Values(
        HeaderSkew{"Marker", [](LibraryHeader& h, auto&) { h.marker[31] = 'x'; },
                   "header field `marker`"},
        HeaderSkew{"AbiMinor", [](LibraryHeader& h, auto&) { h.abi_minor = 12; },
                   "are 0.12, expected 0.11"},
        HeaderSkew{"RootName", [](LibraryHeader& h, auto&) { h.root_name = str("zorvex_plugins"); },
                   "header field `root_name` is `zorvex_plugins`"},
        HeaderSkew{"RootVersion", [](LibraryHeader& h, auto&) { h.root_version = str("0.1.1"); },
                   "header field `root_version` is `0.1.1`"},
        HeaderSkew{"LayoutCheckTag", [](LibraryHeader& h, auto&) { h.layout_check.tag = 1; },
                   "header field `layout_check` has tag 1"},
        HeaderSkew{"NoLayouts",
                   [](LibraryHeader& h, auto&) { h.layout_check.description = nullptr; },
                   "description missing"},
        HeaderSkew{"SelfTestNull", [](auto&, boundary::AbiSelfTest& t) { t.t7 = nullptr; },
                   "self-test entry 7 is null"},
        HeaderSkew{"SelfTestSwapped",
                   [](auto&, boundary::AbiSelfTest& t) { std::swap(t.t8, t.t9); },
                   "self-test entry 8 answered"},
        HeaderSkew{"SelfTestLanes",
                   [](auto&, boundary::AbiSelfTest& t) { std::swap(t.t13, t.t14); },
                   "self-test entry 13 answered"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the command line tool; answers its exit status and standard output.
std::pair<int, std::string> run_cli(const std::string& args) {
    // The command goes through a shell, so the tool's path is quoted here and callers quote paths
    // inside `args` themselves. Standard error is merged into the output, which lets the failure
    // cases look for their reason in the same text.
    std::string cmd = std::string("'") + TESSALY_HOST_CLI_PATH + "' " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    size_t n;
    // Reads to the end of the output before closing: a tool still writing would otherwise block on
    // a full pipe or find its reader gone.
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) {
        out.append(buf.data(), n);
    }
    int status = ::pclose(p);
    // The exit code has meaning only after a normal exit. Otherwise the answer is -1, which none
    // of the expected statuses equals.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(HostCommand, CheckAcceptsThePluginBesideIt) {
    // No --plugin: ../lib/libtessaly.so beside the executable is the build's plugin.
    auto [status, out] = run_cli("check");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("root module:   zorvex_plugin 0.1.0"), std::string::npos) << out;
    EXPECT_NE(out.find("Tessaly (icon help-about)"), std::string::npos) << out;
}

TEST(HostCommand, FailuresExitNonZeroWithTheReason) {
    struct Case {
        std::string args;
        int status;
        const char* message;
    };
    // Status 2 covers a plugin that cannot be loaded or is refused and a command line that lacks
    // its text; status 1 is for a query that worked but has no such row. Rows count from 0, so
    // `rows:2` offers 0 and 1 and row 2 is the first one missing. libm is a real library that
    // loads and lacks the plugin header.
    const Case cases[] = {
        {std::string("check --plugin '") + TESSALY_SKEWED_PATH + "'", 2, "layout of `Match`"},
        {"check --plugin /nonexistent/libnothing.so", 2, "cannot load /nonexistent/libnothing.so"},
        {"check --plugin libm.so.6", 2,
         "libm.so.6 does not export _1as_0lib_1header_0root_bmodule_bloader"},
        {"query", 2, "TEXT is missing"},
        {std::string("select --plugin '") + TESSALY_TESTBODIES_PATH + "' --row 2 rows:2", 1,
         "row 2 does not exist (2 rows)"},
    };
    for (const Case& c : cases) {
        auto [status, out] = run_cli(c.args);
        EXPECT_EQ(status, c.status) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
    }
}

TEST(HostCommand, QueryAndSelectThroughTheTestBodies) {
    std::string plugin = std::string("--plugin '") + TESSALY_TESTBODIES_PATH + "' ";
    auto [status, out] = run_cli("query " + plugin + "--json rows:2");
    EXPECT_EQ(status, 0) << out;
    // Compared whole, since scripts may depend on the order of keys, the missing spaces and the
    // single newline at the end.
    EXPECT_EQ(out,
              "[{\"title\":\"row 0\",\"description\":\"desc 0\",\"icon\":\"icon\",\"id\":0,"
              "\"use_pango\":false},{\"title\":\"row 1\",\"description\":\"desc 1\","
              "\"icon\":\"icon\",\"id\":1,\"use_pango\":false}]\n");
    // Structured bindings cannot be declared again under the same names, so std::tie assigns the
    // new pair to the existing ones.
    std::tie(status, out) = run_cli("query " + plugin + "rows:2");
    EXPECT_EQ(status, 0) << out;
    // The plain form shows the description, `desc 0`, where the JSON form also carries the title
    // `row 0`.
    EXPECT_EQ(out, "0\ticon\tdesc 0\n1\ticon\tdesc 1\n");
    std::tie(status, out) = run_cli("select " + plugin + "--row 1 rows:2");
    EXPECT_EQ(status, 0) << out;
    // Choosing prints the outcome the plugin answered with and nothing about the row itself.
    EXPECT_EQ(out, "Close\n");
}

}  // namespace
}  // namespace tessaly::host
