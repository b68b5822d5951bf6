/*
 * Checks the hand-kept type descriptions in two ways: for consistency among themselves and against
 * the C++ records they describe. A recursive walk follows references from two roots, testing
 * sizes, alignments, offsets and variants, and records what it reached so that a missing link
 * shows up. Separate tests then compare the descriptions with sizeof, alignof and offsetof, and
 * check payload positions, package names and the links from function tables to their descriptions.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/descriptions.hpp"
#include "boundary/slot_lock.hpp"
#include "boundary/vectors.hpp"

namespace tessaly::boundary {
namespace {

// Views the bytes by pointer and length without copying, so no terminating zero is needed and the
// bytes must outlive the view.
std::string_view text(const AbiStr& s) {
    return std::string_view(s.ptr, s.len);
}

// Walks the graph from a root, checking each description on its own terms and
// collecting everything reachable.
class Walk {
  public:
    // Checks one description and then recurses into what it refers to. `path` is the route taken
    // so far and serves only to make failure messages traceable. The ASSERT macros return from the
    // function they stand in, which is why this method and its helpers return void.
    void visit(const TypeLayout* t, const std::string& path) {
        ASSERT_NE(t, nullptr) << "null reference at " << path;
        // The description is marked before its references are followed, so a cycle ends here
        // instead of recursing forever. A description shared by several owners is checked once,
        // under the path that reached it first.
        if (!seen_.insert(t).second) {
            return;
        }
        std::string here = path + " -> " + std::string(text(t->name));
        // Traces nest with the recursion, so a failure deep in the graph prints each description
        // on the way down to it.
        SCOPED_TRACE(here);
        EXPECT_FALSE(text(t->name).empty());
        EXPECT_FALSE(text(t->package).empty());
        // Fatal rather than EXPECT, because a zero alignment would make the remainder on the next
        // line divide by zero.
        ASSERT_GT(t->alignment, 0u);
        EXPECT_EQ(t->size % t->alignment, 0u);
        bool is_record = t->kind == LayoutKind::Struct || t->kind == LayoutKind::Enum ||
                         t->kind == LayoutKind::PrefixRecord;
        // Holds in both directions: structs, enums and prefix records must carry a type_id, and
        // the other kinds must leave it null.
        EXPECT_EQ(t->type_id != nullptr, is_record);
        // Only these two packages must state a version and a module path; descriptions from other
        // packages may leave them empty.
        if (text(t->package) == INTERFACE_PACKAGE || text(t->package) == LOADER_PACKAGE) {
            EXPECT_FALSE(text(t->package_version).empty());
            EXPECT_FALSE(text(t->module_path).empty());
        }

        switch (t->kind) {
            case LayoutKind::Primitive:
                EXPECT_EQ(t->field_count + t->variant_count, 0u);
                break;
            case LayoutKind::Struct:
            case LayoutKind::PrefixRecord:
                fields(t, here);
                break;
            case LayoutKind::Enum:
                variants(t, here);
                break;
            case LayoutKind::Pointer:
                visit(t->target, here);
                break;
            case LayoutKind::Array:
                visit(t->target, here);
                // An array has no padding of its own: four elements of 8 bytes must be described
                // as exactly 32.
                EXPECT_EQ(t->size, t->target->size * t->array_length);
                break;
            case LayoutKind::Function:
                ASSERT_NE(t->function, nullptr);
                for (uint64_t i = 0; i < t->function->param_count; ++i) {
                    visit(t->function->params[i], here + " param");
                }
                // A null result is accepted, whereas a null parameter is reported by visit().
                if (t->function->result != nullptr) {
                    visit(t->function->result, here + " result");
                }
                break;
        }
    }

    const std::set<const TypeLayout*>& seen() const { return seen_; }

  private:
    // Requires the fields to be listed by ascending offset without overlap, each aligned for its
    // type. `end` is the first byte after the previous field. After a one-byte field at 8, `end`
    // is 9: an 8-byte-aligned field passes at 16, while at 12 it clears the overlap check but
    // fails the alignment one.
    void fields(const TypeLayout* t, const std::string& here) {
        // A prefix record's head is implicit: its functions start at 16.
        uint64_t end = t->kind == LayoutKind::PrefixRecord ? sizeof(PrefixHead) : 0;
        ASSERT_GT(t->field_count, 0u);
        for (uint64_t i = 0; i < t->field_count; ++i) {
            const FieldLayout& f = t->fields[i];
            visit(f.type, here + "." + std::string(text(f.name)));
            EXPECT_GE(f.offset, end) << text(f.name) << " overlaps the field before it";
            EXPECT_EQ(f.offset % f.type->alignment, 0u) << text(f.name);
            // A prefix record may hold nothing but functions after its head.
            if (t->kind == LayoutKind::PrefixRecord) {
                EXPECT_EQ(f.type->kind, LayoutKind::Function) << text(f.name);
            }
            end = f.offset + f.type->size;
        }
        // Not an equality, since padding may follow the last field.
        EXPECT_LE(end, t->size);
    }

    void variants(const TypeLayout* t, const std::string& here) {
        ASSERT_GT(t->variant_count, 0u);
        for (uint64_t i = 0; i < t->variant_count; ++i) {
            const VariantLayout& v = t->variants[i];
            // Discriminants must count up from 0 in listing order, so a variant's index is also
            // its tag.
            EXPECT_EQ(v.discriminant, i) << text(v.name);
            // A variant without data has a null payload and adds no size or alignment demands.
            if (v.payload != nullptr) {
                visit(v.payload, here + "::" + std::string(text(v.name)));
                // The payloads share one offset, so each is tested from there: at offset 8, a
                // 16-byte payload needs a record of at least 24 bytes.
                EXPECT_LE(t->payload_offset + v.payload->size, t->size);
                EXPECT_EQ(t->payload_offset % v.payload->alignment, 0u);
            }
        }
    }

    std::set<const TypeLayout*> seen_;
};

// Both roots go through the same Walk, so `seen` gathers the union of what they reach. The list
// below is kept by hand: a new description is tested for reachability only once it is added there.
TEST(Layouts, TheGraphIsWellFormedAndComplete) {
    Walk walk;
    walk.visit(&PLUGIN_REF_LAYOUT, "layout_check");
    walk.visit(&SLOT_LOCK_TABLE_LAYOUT, "lock table head");
    for (const TypeLayout* t :
         {&PLUGIN_LAYOUT, &PLUGIN_INFO_LAYOUT, &MATCH_LAYOUT, &POLL_RESULT_LAYOUT,
          &HANDLE_RESULT_LAYOUT, &ABI_STRING_LAYOUT, &OPTION_STRING_LAYOUT, &OPTION_U64_LAYOUT,
          &BYTE_VEC_LAYOUT, &MATCH_VEC_LAYOUT, &BYTE_TABLE_LAYOUT, &MATCH_TABLE_LAYOUT,
          &TYPE_ID_RECORD_LAYOUT, &GROW_MODE_LAYOUT, &TIMEOUT_LAYOUT, &U8_LAYOUT, &U32_LAYOUT,
          &U64_LAYOUT, &BOOL_LAYOUT}) {
        EXPECT_TRUE(walk.seen().count(t)) << text(t->name) << " is not reachable";
    }
}

// The expected numbers come from the compiler, so moving or resizing a member fails here until its
// description is changed to match.
TEST(Layouts, EachRecordsDescriptionMatchesItsDefinition) {
    struct Case {
        const TypeLayout* layout;
        size_t size, alignment;
        // Names and offsets in the order the description lists them; left empty, only the size and
        // alignment are compared. The table heads are not listed, since the descriptions leave
        // them implicit.
        std::vector<std::pair<std::string_view, size_t>> offsets;
    };
    const std::vector<Case> cases = {
        {&PLUGIN_LAYOUT,
         sizeof(Plugin),
         alignof(Plugin),
         {{"init", offsetof(Plugin, init)},
          {"info", offsetof(Plugin, info)},
          {"get_matches", offsetof(Plugin, get_matches)},
          {"poll_matches", offsetof(Plugin, poll_matches)},
          {"handle_selection", offsetof(Plugin, handle_selection)}}},
        {&MATCH_LAYOUT,
         sizeof(Match),
         alignof(Match),
         {{"title", offsetof(Match, title)},
          {"description", offsetof(Match, description)},
          {"use_pango", offsetof(Match, use_pango)},
          {"icon", offsetof(Match, icon)},
          {"id", offsetof(Match, id)}}},
        {&PLUGIN_INFO_LAYOUT,
         sizeof(PluginInfo),
         alignof(PluginInfo),
         {{"name", offsetof(PluginInfo, name)}, {"icon", offsetof(PluginInfo, icon)}}},
        {&ABI_STRING_LAYOUT, sizeof(AbiString), alignof(AbiString), {{"inner", 0}}},
        {&BYTE_VEC_LAYOUT,
         sizeof(AbiVec<uint8_t>),
         alignof(AbiVec<uint8_t>),
         {{"buffer", offsetof(AbiVec<uint8_t>, buffer)},
          {"length", offsetof(AbiVec<uint8_t>, length)},
          {"capacity", offsetof(AbiVec<uint8_t>, capacity)},
          {"vtable", offsetof(AbiVec<uint8_t>, vtable)}}},
        {&MATCH_VEC_LAYOUT,
         sizeof(AbiVec<Match>),
         alignof(AbiVec<Match>),
         {{"buffer", offsetof(AbiVec<Match>, buffer)},
          {"length", offsetof(AbiVec<Match>, length)},
          {"capacity", offsetof(AbiVec<Match>, capacity)},
          {"vtable", offsetof(AbiVec<Match>, vtable)}}},
        {&BYTE_TABLE_LAYOUT,
         sizeof(VecFunctionTable<uint8_t>),
         alignof(VecFunctionTable<uint8_t>),
         {{"type_id", offsetof(VecFunctionTable<uint8_t>, type_id)},
          {"destructor", offsetof(VecFunctionTable<uint8_t>, destructor)},
          {"grow_capacity_to", offsetof(VecFunctionTable<uint8_t>, grow_capacity_to)},
          {"shrink_to_fit", offsetof(VecFunctionTable<uint8_t>, shrink_to_fit)}}},
        {&MATCH_TABLE_LAYOUT,
         sizeof(VecFunctionTable<Match>),
         alignof(VecFunctionTable<Match>),
         {{"type_id", offsetof(VecFunctionTable<Match>, type_id)},
          {"destructor", offsetof(VecFunctionTable<Match>, destructor)},
          {"grow_capacity_to", offsetof(VecFunctionTable<Match>, grow_capacity_to)},
          {"shrink_to_fit", offsetof(VecFunctionTable<Match>, shrink_to_fit)}}},
        {&TYPE_ID_RECORD_LAYOUT,
         sizeof(TypeIdRecord),
         alignof(TypeIdRecord),
         {{"library_identity", offsetof(TypeIdRecord, library_identity)},
          {"type_fingerprint", offsetof(TypeIdRecord, type_fingerprint)}}},
        {&SLOT_LOCK_TABLE_LAYOUT,
         sizeof(SlotLockTable),
         alignof(SlotLockTable),
         {{"lock", offsetof(SlotLockTable, lock)},
          {"try_lock", offsetof(SlotLockTable, try_lock)},
          {"unlock", offsetof(SlotLockTable, unlock)},
          {"try_lock_for", offsetof(SlotLockTable, try_lock_for)}}},
        {&TIMEOUT_LAYOUT,
         sizeof(Timeout),
         alignof(Timeout),
         {{"seconds", offsetof(Timeout, seconds)}, {"nanos", offsetof(Timeout, nanos)}}},
        {&OPTION_STRING_LAYOUT, sizeof(AbiOption<AbiString>), alignof(AbiOption<AbiString>), {}},
        {&OPTION_U64_LAYOUT, sizeof(AbiOption<uint64_t>), alignof(AbiOption<uint64_t>), {}},
        {&POLL_RESULT_LAYOUT, sizeof(PollResult), alignof(PollResult), {}},
        {&HANDLE_RESULT_LAYOUT, sizeof(HandleResult), alignof(HandleResult), {}},
        {&GROW_MODE_LAYOUT, sizeof(GrowMode), alignof(GrowMode), {}},
        {&PLUGIN_REF_LAYOUT, sizeof(PluginRef), alignof(PluginRef), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.layout->name));
        EXPECT_EQ(c.layout->size, c.size);
        EXPECT_EQ(c.layout->alignment, c.alignment);
        if (c.offsets.empty()) {
            continue;
        }
        // Must be fatal, because the loop indexes the described fields by the expected count. A
        // failure ends the whole test, so the cases after it are not run.
        ASSERT_EQ(c.layout->field_count, c.offsets.size());
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            // Comparing names as well catches two fields of equal size whose entries were swapped.
            EXPECT_EQ(text(c.layout->fields[i].name), c.offsets[i].first);
            EXPECT_EQ(c.layout->fields[i].offset, c.offsets[i].second) << c.offsets[i].first;
        }
    }
}

// The cases above give these records no offsets, so the position of their payload is compared with
// the real member here.
TEST(Layouts, TaggedRecordsCarryTheirPayloadAtEight) {
    EXPECT_EQ(offsetof(PollResult, rows), POLL_RESULT_LAYOUT.payload_offset);
    EXPECT_EQ(offsetof(HandleResult, payload), HANDLE_RESULT_LAYOUT.payload_offset);
    EXPECT_EQ(offsetof(AbiOption<AbiString>, payload), OPTION_STRING_LAYOUT.payload_offset);
    EXPECT_EQ(offsetof(AbiOption<uint64_t>, payload), OPTION_U64_LAYOUT.payload_offset);
    EXPECT_EQ(GROW_MODE_LAYOUT.payload_offset, 0u);
}

// The walk asks only that these texts are not empty; this pins their exact wording, so a new
// interface version has to be entered here too.
TEST(Layouts, InterfaceRecordsNameTheInterfacePackage) {
    for (const TypeLayout* t : {&PLUGIN_LAYOUT, &PLUGIN_INFO_LAYOUT, &MATCH_LAYOUT,
                                &POLL_RESULT_LAYOUT, &HANDLE_RESULT_LAYOUT}) {
        SCOPED_TRACE(text(t->name));
        EXPECT_EQ(text(t->package), "zorvex-interface");
        EXPECT_EQ(text(t->package_version), "0.1.0");
        EXPECT_EQ(text(t->module_path), "zorvex_interface");
    }
}

// Compares addresses, not contents: an identical copy of the description would fail. The walk
// cannot see this link, because it reads descriptions and never the tables themselves.
TEST(Layouts, EveryTableHeadNamesItsDescription) {
    EXPECT_EQ(BYTE_TABLE.head.layout, &BYTE_TABLE_LAYOUT);
    EXPECT_EQ(MATCH_TABLE.head.layout, &MATCH_TABLE_LAYOUT);
    EXPECT_EQ(SLOT_LOCK_TABLE.head.layout, &SLOT_LOCK_TABLE_LAYOUT);
}

}  // namespace
}  // namespace tessaly::boundary
