/*
 * Describes the interface a plugin has to offer as a graph of Expected nodes holding names, sizes,
 * alignments, offsets, variants and signatures. Small builders each fill one node, the Graph
 * constructor joins the nodes from primitives up to the Plugin record, and two accessors hand out
 * the top of the graph. It is built on the first call of either accessor and shared read-only from
 * then on. Sizes and offsets are written by hand, so a change to one type must be carried into the
 * types that contain it.
 */
#include "expect.hpp"

namespace tessaly::host {
namespace {

using boundary::LayoutKind;

// Every expectation lives in one leaked block; the graph has cycles (a vector
// names its table, whose functions take the vector), so nodes are wired by
// address after construction.
struct Graph {
    Expected u8, u16, u32, u64, boolean;
    Expected opaque_ptr, fingerprint, type_id_record, grow_mode, fn_type_id;

    // One set per element type of AbiVec.
    struct VecSet {
        Expected element_ptr, vec, vec_ptr, fn_destructor, fn_grow, fn_shrink, table, table_ptr;
    };
    // Two sets are needed because each table's functions point back to the vector of their own
    // element type.
    VecSet bytes, rows;

    Expected abi_string, option_string, option_u64, match, plugin_info, poll_result, handle_result;
    Expected fn_init, fn_info, fn_get_matches, fn_poll_matches, fn_handle_selection, plugin,
        plugin_ref;

    // Nodes hold the addresses of other members, so a Graph must stay where it was built: a copy
    // would still point into the first one.
    Graph();
};

// names must not be empty: the first spelling is the one shown, and the others are accepted
// alternatives. The alignment is taken to equal the size.
Expected primitive(std::vector<std::string_view> names, uint64_t size) {
    Expected e;
    e.shown = names.front();
    e.names = std::move(names);
    e.package = Package::Primitive;
    e.kind = LayoutKind::Primitive;
    e.size = size;
    e.alignment = size;
    e.all_zero = ZeroRule::Possible;
    return e;
}

// Only the target's address is stored, so the target may be filled in later. A null target leaves
// nothing to follow.
Expected pointer(std::string_view shown, const Expected* target, ZeroRule zero) {
    Expected e;
    e.shown = shown;
    e.kind = LayoutKind::Pointer;
    e.size = 8;
    e.alignment = 8;
    e.all_zero = zero;
    e.target = target;
    return e;
}

// Described as the 8-byte pointer it is passed as. A null result means that nothing is returned.
Expected function(std::string_view shown, std::vector<const Expected*> params,
                  const Expected* result) {
    Expected e;
    e.shown = shown;
    e.kind = LayoutKind::Function;
    e.size = 8;
    e.alignment = 8;
    e.params = std::move(params);
    e.result = result;
    return e;
}

// Sets the alignment to 8 and the shown name to the bare name; callers overwrite these afterwards
// where a type differs, as GrowMode does with its alignment of 4.
Expected record(std::string_view name, bool generic, Package package, LayoutKind kind,
                uint64_t size, ZeroRule zero) {
    Expected e;
    e.shown = name;
    e.names = {name};
    e.generic = generic;
    e.package = package;
    e.kind = kind;
    e.size = size;
    e.alignment = 8;
    e.all_zero = zero;
    e.needs_type_id = true;
    return e;
}

// Both instances keep the plain names AbiVec and VecFunctionTable for matching; only shown tells
// them apart. This closes the cycle vec, table_ptr, table, fn_grow, vec_ptr, vec, so code that
// follows the pointers has to stop at nodes it has already seen.
void build_vec_set(Graph& g, Graph::VecSet& s, const Expected& element, std::string_view suffix_vec,
                   std::string_view suffix_table) {
    s.element_ptr = pointer("element pointer", &element, ZeroRule::Unchecked);
    s.vec = record("AbiVec", true, Package::Loader, LayoutKind::Struct, 32, ZeroRule::Unchecked);
    s.vec.shown = suffix_vec;
    s.vec_ptr = pointer("vector pointer", &s.vec, ZeroRule::Unchecked);
    s.table = record("VecFunctionTable", true, Package::Loader, LayoutKind::PrefixRecord, 48,
                     ZeroRule::Unchecked);
    s.table.shown = suffix_table;
    s.table_ptr = pointer("table pointer", &s.table, ZeroRule::Unchecked);
    s.vec.fields = {{"buffer", 0, &s.element_ptr},
                    {"length", 8, &g.u64},
                    {"capacity", 16, &g.u64},
                    {"vtable", 24, &s.table_ptr}};
    s.fn_destructor = function("destructor", {&s.vec_ptr}, nullptr);
    s.fn_grow = function("grow_capacity_to", {&s.vec_ptr, &g.u64, &g.grow_mode}, nullptr);
    s.fn_shrink = function("shrink_to_fit", {&s.vec_ptr}, nullptr);
    // The listed fields begin at 16, after 16 bytes not described here; four pointers of 8 bytes
    // then end at 48, the table's size.
    s.table.fields = {{"type_id", 16, &g.fn_type_id},
                      {"destructor", 24, &s.fn_destructor},
                      {"grow_capacity_to", 32, &s.fn_grow},
                      {"shrink_to_fit", 40, &s.fn_shrink}};
}

// The payload starts at 8, so the size is 8 plus the largest payload: 40 for a 32-byte string or
// vector, 16 for a u64.
Expected tagged(std::string_view name, Package package, uint64_t size, ZeroRule zero,
                std::vector<ExpectedVariant> variants) {
    Expected e = record(name, false, package, LayoutKind::Enum, size, zero);
    e.payload_offset = 8;
    e.variants = std::move(variants);
    return e;
}

// Each builder result replaces the whole node, so adjustments to generic, shown or alignment must
// come after it.
Graph::Graph() {
    u8 = primitive({"u8"}, 1);
    u16 = primitive({"u16"}, 2);
    u32 = primitive({"u32"}, 4);
    // Counts and ids are unsigned 64-bit; the encoding spells that u64 or usize.
    u64 = primitive({"u64", "usize"}, 8);
    boolean = primitive({"bool"}, 1);

    // TypeIdRecord.library_identity: a word whose content is never read.
    opaque_ptr = pointer("library identity pointer", nullptr, ZeroRule::Unchecked);
    fingerprint.shown = "[u8; 16]";
    fingerprint.kind = LayoutKind::Array;
    fingerprint.size = 16;
    fingerprint.alignment = 1;
    fingerprint.target = &u8;
    fingerprint.array_length = 16;

    type_id_record =
        record("TypeIdRecord", false, Package::Loader, LayoutKind::Struct, 24, ZeroRule::Unchecked);
    type_id_record.fields = {{"library_identity", 0, &opaque_ptr},
                             {"type_fingerprint", 8, &fingerprint}};
    fn_type_id = function("type_id", {}, &type_id_record);

    grow_mode = record("GrowMode", false, Package::Loader, LayoutKind::Enum, 4, ZeroRule::Possible);
    grow_mode.alignment = 4;
    grow_mode.variants = {{{"exact"}, 0, nullptr}, {{"at_least"}, 1, nullptr}};

    build_vec_set(*this, bytes, u8, "AbiVec<u8>", "VecFunctionTable<u8>");
    // match is still blank at this point. That is fine, as only its address is taken and its
    // contents follow below.
    build_vec_set(*this, rows, match, "AbiVec<Match>", "VecFunctionTable<Match>");

    abi_string =
        record("AbiString", false, Package::Loader, LayoutKind::Struct, 32, ZeroRule::Unchecked);
    abi_string.fields = {{"inner", 0, &bytes.vec}};

    // The contract names the two states of an optional only by meaning.
    std::vector<std::string_view> present = {"Present", "present", "Some"};
    std::vector<std::string_view> absent = {"Absent", "absent", "None"};
    option_string = tagged("AbiOption", Package::Loader, 40, ZeroRule::Unchecked,
                           {{present, 0, &abi_string}, {absent, 1, nullptr}});
    option_string.generic = true;
    option_string.shown = "AbiOption<AbiString>";
    // All zero is a present 0, a valid value.
    option_u64 = tagged("AbiOption", Package::Loader, 16, ZeroRule::Possible,
                        {{present, 0, &u64}, {absent, 1, nullptr}});
    option_u64.generic = true;
    option_u64.shown = "AbiOption<u64>";

    match =
        record("Match", false, Package::Interface, LayoutKind::Struct, 136, ZeroRule::Unchecked);
    // Each offset is the previous one plus that field's size: 0 + 32, 32 + 40 = 72. The one-byte
    // boolean is padded to 80, then 80 + 40 = 120 and 120 + 16 = 136.
    match.fields = {{"title", 0, &abi_string},
                    {"description", 32, &option_string},
                    {"use_pango", 72, &boolean},
                    {"icon", 80, &option_string},
                    {"id", 120, &option_u64}};

    plugin_info = record("PluginInfo", false, Package::Interface, LayoutKind::Struct, 64,
                         ZeroRule::Unchecked);
    plugin_info.fields = {{"name", 0, &abi_string}, {"icon", 32, &abi_string}};

    poll_result =
        tagged("PollResult", Package::Interface, 40, ZeroRule::Unchecked,
               {{{"Ready"}, 0, &rows.vec}, {{"Pending"}, 1, nullptr}, {{"Cancelled"}, 2, nullptr}});
    // All zero is Close, which carries nothing: a valid value.
    handle_result = tagged("HandleResult", Package::Interface, 40, ZeroRule::Possible,
                           {{{"Close"}, 0, nullptr},
                            {{"Refresh"}, 1, &boolean},
                            {{"Copy"}, 2, &bytes.vec},
                            {{"Stdout"}, 3, &bytes.vec}});

    fn_init = function("init", {&abi_string}, nullptr);
    fn_info = function("info", {}, &plugin_info);
    fn_get_matches = function("get_matches", {&abi_string}, &u64);
    fn_poll_matches = function("poll_matches", {&u64}, &poll_result);
    fn_handle_selection = function("handle_selection", {&match}, &handle_result);

    plugin = record("Plugin", false, Package::Interface, LayoutKind::PrefixRecord, 56,
                    ZeroRule::Unchecked);
    // Laid out like the vector tables: from 16, five function pointers of 8 bytes end at 56.
    plugin.fields = {{"init", 16, &fn_init},
                     {"info", 24, &fn_info},
                     {"get_matches", 32, &fn_get_matches},
                     {"poll_matches", 40, &fn_poll_matches},
                     {"handle_selection", 48, &fn_handle_selection}};

    // The address of the root module block, never 0.
    plugin_ref = pointer("PluginRef", &plugin, ZeroRule::Impossible);
}

// The local static is built once, even with several threads calling. It is never freed, so
// references to its nodes stay valid until the process ends.
const Graph& graph() {
    static const Graph* g = new Graph;
    return *g;
}

}  // namespace

// Its target is the very node that expected_plugin answers.
const Expected& expected_plugin_ref() {
    return graph().plugin_ref;
}
const Expected& expected_plugin() {
    return graph().plugin;
}

}  // namespace tessaly::host
