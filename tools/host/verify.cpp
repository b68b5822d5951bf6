/*
 * A plugin's header is compared with what the host expects, and the first disagreement ends the
 * check with an Err that says where it was found. verify_header tests the plain header fields,
 * then has verify_layouts walk the graph of type descriptions, and only then lets run_self_test
 * call into the plugin. The walk recurses over pairs of a plugin's TypeLayout and the host's
 * Expected, with one Walk object holding the visited pairs so that cyclic types end. Strings from
 * the plugin are read through text(), which bounds their length before a view is made.
 */
#include "verify.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "expect.hpp"

namespace tessaly::host {
namespace {

using boundary::AbiSelfTest;
using boundary::AbiStr;
using boundary::LayoutKind;
using boundary::LibraryHeader;
using boundary::TypeLayout;

// Descriptions are read from memory the plugin controls; these bounds keep a
// corrupt description from sending the walk through arbitrary memory.
constexpr uint64_t MAX_TEXT = 256;
// Applied separately to field, variant and parameter counts, before the list is indexed; 64 passes
// and 65 is refused.
constexpr uint64_t MAX_ENTRIES = 64;

const char* kind_name(LayoutKind kind) {
    switch (kind) {
        case LayoutKind::Primitive:
            return "primitive";
        case LayoutKind::Struct:
            return "struct";
        case LayoutKind::Enum:
            return "enum";
        case LayoutKind::PrefixRecord:
            return "prefix record";
        case LayoutKind::Pointer:
            return "pointer";
        case LayoutKind::Function:
            return "function";
        case LayoutKind::Array:
            return "array";
    }
    // The plugin's kind can hold a number that matches no case above, and the mismatch message
    // still needs a word for it.
    return "unknown kind";
}

// Reads a borrowed string, or reports why it cannot be read.
Result<std::string_view, std::string> text(const AbiStr& s) {
    // Length is tested before the pointer, so a null pointer with length 0 reads as an empty
    // string and not as an error.
    if (s.len == 0) {
        return std::string_view{};
    }
    if (s.ptr == nullptr) {
        return Err{std::string("null text")};
    }
    if (s.len > MAX_TEXT) {
        return Err{"text of " + std::to_string(s.len) + " bytes"};
    }
    // The view borrows the plugin's bytes and is usable only while they stay in place; error
    // messages copy them through shown().
    return std::string_view(s.ptr, s.len);
}

std::string shown(std::string_view s) {
    // Built by appending: GCC 12's -Wrestrict misreads the inlined copy that
    // `"`" + std::string(s)` becomes in an optimised build.
    std::string out;
    out.reserve(s.size() + 2);
    out += '`';
    out += s;
    out += '`';
    return out;
}

// With `generic` set, a wanted name `Vec` also accepts `Vec<u8>`, whatever the argument is. The
// size test demands at least one character between the brackets, so `Vec<>` is refused, and it
// also keeps the index got[want.size()] in range.
bool name_accepted(std::string_view got, const std::vector<std::string_view>& names, bool generic) {
    for (std::string_view want : names) {
        if (got == want) {
            return true;
        }
        if (generic && got.size() > want.size() + 2 && got.substr(0, want.size()) == want &&
            got[want.size()] == '<' && got.back() == '>') {
            return true;
        }
    }
    return false;
}

// Depth-first comparison of a plugin's description graph with the host's expectations. One object
// must serve the whole graph, because the sets below carry what has been visited from one
// recursive call to the next.
class Walk {
  public:
    // Compares `got` with `want`; the path says how the walk reached it.
    Result<Unit, std::string> compare(const TypeLayout* got, const Expected& want,
                                      const std::string& path) {
        if (got == nullptr) {
            return fail(want, path, "description missing (null reference)");
        }
        // Cycles (a vector names its table, whose functions take the vector)
        // end here: a pair already under comparison is taken as agreeing, and
        // any disagreement inside it is reported where it was first reached.
        if (!seen_.insert({got, &want}).second) {
            return Unit{};
        }
        // Recorded before the checks have passed, which does no harm to the count: verify_layouts
        // reads it only after the whole walk has succeeded.
        described_.insert(got);

        // Kind comes first because it decides which members are compared further down. Once it
        // agrees, the switch on want.kind holds for `got` as well.
        if (got->kind != want.kind) {
            return fail(
                want, path,
                std::string("kind ") + kind_name(got->kind) + ", expected " + kind_name(want.kind));
        }
        auto name = text(got->name);
        if (!name) {
            return fail(want, path, "name unreadable: " + name.error());
        }
        // An expectation without names accepts any name, but the name must still have been
        // readable. The message shows the first of the accepted spellings.
        if (!want.names.empty() && !name_accepted(name.value(), want.names, want.generic)) {
            return fail(want, path,
                        "named " + shown(name.value()) + ", expected " + shown(want.names.front()));
        }
        if (auto r = check_package(got, want, path); !r) {
            return r;
        }
        if (got->size != want.size) {
            return fail(
                want, path,
                "size " + std::to_string(got->size) + ", expected " + std::to_string(want.size));
        }
        if (got->alignment != want.alignment) {
            return fail(want, path,
                        "alignment " + std::to_string(got->alignment) + ", expected " +
                            std::to_string(want.alignment));
        }
        // Unless the rule is Unchecked, the plugin's flag must be true for Impossible and false
        // for any other rule.
        if (want.all_zero != ZeroRule::Unchecked &&
            got->all_zero_impossible != (want.all_zero == ZeroRule::Impossible)) {
            return fail(want, path,
                        std::string("all-zero value marked ") +
                            (got->all_zero_impossible ? "impossible" : "possible") +
                            ", expected the opposite");
        }
        // Only the presence of the function is tested; it is not called here.
        if (want.needs_type_id && got->type_id == nullptr) {
            return fail(want, path, "no type_id function");
        }

        switch (want.kind) {
            case LayoutKind::Primitive:
                return Unit{};
            case LayoutKind::Struct:
            case LayoutKind::PrefixRecord:
                return compare_fields(got, want, path);
            case LayoutKind::Enum:
                return compare_variants(got, want, path);
            case LayoutKind::Pointer:
                // A null target in the expectation leaves the pointee unchecked, so the walk stops
                // at this pointer. Otherwise a null target on the plugin's side is refused by the
                // recursive call.
                if (want.target == nullptr) {
                    return Unit{};
                }
                return compare(got->target, *want.target, path + " -> *");
            case LayoutKind::Array:
                if (got->array_length != want.array_length) {
                    return fail(want, path,
                                "array length " + std::to_string(got->array_length) +
                                    ", expected " + std::to_string(want.array_length));
                }
                // An Array expectation must have its target set, since it is followed
                // unconditionally, unlike that of a Pointer.
                return compare(got->target, *want.target, path + "[]");
            case LayoutKind::Function:
                return compare_function(got, want, path);
        }
        return fail(want, path, "unknown kind");
    }

    // Counts descriptions by address, so one that was compared with two different expectations
    // counts once.
    uint64_t described() const { return described_.size(); }

  private:
    // Names the type by the host's own `shown` text, which works even when the plugin's name is
    // unreadable. A size mismatch on a type shown as T reads: layout of `T`: size 24, expected 32
    // (reached through layout_check -> *).
    static Result<Unit, std::string> fail(const Expected& want, const std::string& path,
                                          const std::string& what) {
        return Err{"layout of " + shown(want.shown) + ": " + what + " (reached through " + path +
                   ")"};
    }

    // Picks the expected strings by the origin of the type, then compares package, version and
    // module path in that order. Where a string cannot be read, the reason from text(), such as
    // "null text", takes the place of the quoted value.
    static Result<Unit, std::string> check_package(const TypeLayout* got, const Expected& want,
                                                   const std::string& path) {
        std::string_view package, version, module;
        switch (want.package) {
            case Package::Unchecked:
                return Unit{};
            case Package::Primitive:
                package = boundary::PRIMITIVE_PACKAGE;
                break;
            case Package::Interface:
                package = boundary::INTERFACE_PACKAGE;
                version = boundary::INTERFACE_VERSION;
                module = boundary::INTERFACE_MODULE;
                break;
            case Package::Loader:
                package = boundary::LOADER_PACKAGE;
                version = boundary::LOADER_VERSION;
                module = boundary::LOADER_MODULE;
                break;
        }
        auto p = text(got->package);
        if (!p || p.value() != package) {
            return fail(
                want, path,
                "package " + (p ? shown(p.value()) : p.error()) + ", expected " + shown(package));
        }
        // Primitives have no expected version or module path; both views are still empty here and
        // must not be compared.
        if (want.package == Package::Primitive) {
            return Unit{};
        }
        auto v = text(got->package_version);
        if (!v || v.value() != version) {
            return fail(want, path,
                        "package version " + (v ? shown(v.value()) : v.error()) + ", expected " +
                            shown(version));
        }
        auto m = text(got->module_path);
        if (!m || m.value() != module) {
            return fail(want, path,
                        "module path " + (m ? shown(m.value()) : m.error()) + ", expected " +
                            shown(module));
        }
        return Unit{};
    }

    // Works in two passes: names and offsets of all fields first, then their types. A reordered
    // field is thus reported by name at this level and not as a puzzling mismatch somewhere inside
    // its type.
    Result<Unit, std::string> compare_fields(const TypeLayout* got, const Expected& want,
                                             const std::string& path) {
        uint64_t count = got->field_count;
        if (count > MAX_ENTRIES || (count > 0 && got->fields == nullptr)) {
            return fail(want, path, "field list unreadable");
        }
        // Report the first field that differs by name, so an added, dropped
        // or reordered field is named.
        for (uint64_t i = 0; i < std::max<uint64_t>(count, want.fields.size()); ++i) {
            // With expected fields a, b, c, a plugin that has a, c fails at index 1 as "named `c`,
            // expected `b`", while one that has a, b gets here at index 2 and `c` is reported
            // missing. The index is valid in want.fields because it is below the larger count.
            if (i >= count) {
                return fail(want, path,
                            std::to_string(count) + " fields, expected " +
                                std::to_string(want.fields.size()) + ": field " +
                                shown(want.fields[i].name) + " missing");
            }
            // Read before the test for surplus fields, so that an unexpected field can be named in
            // the message.
            auto name = text(got->fields[i].name);
            if (!name) {
                return fail(want, path,
                            "field " + std::to_string(i) + " name unreadable: " + name.error());
            }
            if (i >= want.fields.size()) {
                return fail(want, path,
                            std::to_string(count) + " fields, expected " +
                                std::to_string(want.fields.size()) + ": unexpected field " +
                                shown(name.value()));
            }
            const ExpectedField& w = want.fields[i];
            if (name.value() != w.name) {
                return fail(want, path,
                            "field " + std::to_string(i) + " named " + shown(name.value()) +
                                ", expected " + shown(w.name));
            }
            if (got->fields[i].offset != w.offset) {
                return fail(want, path,
                            "field " + shown(w.name) + " at offset " +
                                std::to_string(got->fields[i].offset) + ", expected " +
                                std::to_string(w.offset));
            }
        }
        // The first pass has failed on any difference in count, so want.fields has an entry for
        // each index here.
        for (uint64_t i = 0; i < count; ++i) {
            const ExpectedField& w = want.fields[i];
            auto r = compare(got->fields[i].type, *w.type,
                             path + " -> " + std::string(want.shown) + "." + std::string(w.name));
            if (!r) {
                return r;
            }
        }
        return Unit{};
    }

    // Checks the names, discriminants and payload presence of all variants before it descends into
    // any payload, so a difference in the enum itself is reported ahead of one nested deeper.
    Result<Unit, std::string> compare_variants(const TypeLayout* got, const Expected& want,
                                               const std::string& path) {
        uint64_t count = got->variant_count;
        if (count > MAX_ENTRIES || (count > 0 && got->variants == nullptr)) {
            return fail(want, path, "variant list unreadable");
        }
        // Must precede the loops, which index want.variants with the plugin's count.
        if (count != want.variants.size()) {
            return fail(want, path,
                        std::to_string(count) + " variants, expected " +
                            std::to_string(want.variants.size()));
        }
        if (got->payload_offset != want.payload_offset) {
            return fail(want, path,
                        "payload at offset " + std::to_string(got->payload_offset) + ", expected " +
                            std::to_string(want.payload_offset));
        }
        for (uint64_t i = 0; i < count; ++i) {
            const ExpectedVariant& w = want.variants[i];
            const auto& v = got->variants[i];
            auto name = text(v.name);
            // Passing false turns off the generic form: a variant must match one of its accepted
            // spellings exactly.
            if (!name || !name_accepted(name.value(), w.names, false)) {
                return fail(want, path,
                            "variant " + std::to_string(i) + " named " +
                                (name ? shown(name.value()) : name.error()) + ", expected " +
                                shown(w.names.front()));
            }
            if (v.discriminant != w.discriminant) {
                return fail(want, path,
                            "variant " + shown(w.names.front()) + " has discriminant " +
                                std::to_string(v.discriminant) + ", expected " +
                                std::to_string(w.discriminant));
            }
            // Requires both sides to have a payload or both to have none, so the second loop can
            // decide by the expectation alone.
            if ((v.payload == nullptr) != (w.payload == nullptr)) {
                return fail(want, path,
                            "variant " + shown(w.names.front()) +
                                (w.payload ? " carries nothing, expected a payload"
                                           : " carries a payload, expected nothing"));
            }
        }
        for (uint64_t i = 0; i < count; ++i) {
            const ExpectedVariant& w = want.variants[i];
            if (w.payload == nullptr) {
                continue;
            }
            auto r = compare(
                got->variants[i].payload, *w.payload,
                path + " -> " + std::string(want.shown) + "::" + std::string(w.names.front()));
            if (!r) {
                return r;
            }
        }
        return Unit{};
    }

    // Settles the shape of the signature first, meaning the parameter count and whether there is a
    // result, then compares parameter types by position and the result type last.
    Result<Unit, std::string> compare_function(const TypeLayout* got, const Expected& want,
                                               const std::string& path) {
        const auto* f = got->function;
        if (f == nullptr) {
            return fail(want, path, "function signature missing");
        }
        if (f->param_count > MAX_ENTRIES || (f->param_count > 0 && f->params == nullptr)) {
            return fail(want, path, "parameter list unreadable");
        }
        if (f->param_count != want.params.size()) {
            return fail(want, path,
                        std::to_string(f->param_count) + " parameters, expected " +
                            std::to_string(want.params.size()));
        }
        if ((f->result == nullptr) != (want.result == nullptr)) {
            return fail(want, path,
                        want.result ? "returns nothing, expected a result"
                                    : "returns a result, expected nothing");
        }
        // Parameters are numbered from 0 in the path, so the second one appears as "parameter 1".
        for (uint64_t i = 0; i < f->param_count; ++i) {
            auto r = compare(
                f->params[i], *want.params[i],
                path + " -> " + std::string(want.shown) + " parameter " + std::to_string(i));
            if (!r) {
                return r;
            }
        }
        if (want.result != nullptr) {
            return compare(f->result, *want.result,
                           path + " -> " + std::string(want.shown) + " result");
        }
        return Unit{};
    }

    // Keyed by both addresses, so a description met again under another expectation is compared
    // afresh. Expected objects must therefore keep one address for the whole walk: a recursive
    // type whose expectation was built anew at each visit would never be recognised as seen.
    std::set<std::pair<const TypeLayout*, const Expected*>> seen_;
    std::set<const TypeLayout*> described_;
};

// Compares one header string exactly and words the failure by field name, since there is no type
// path to give here.
Result<Unit, std::string> header_text(const char* field, const AbiStr& got, std::string_view want) {
    auto t = text(got);
    if (!t || t.value() != want) {
        return Err{std::string("header field `") + field + "` is " +
                   (t ? shown(t.value()) : t.error()) + ", expected " + shown(want)};
    }
    return Unit{};
}

// One self-test call: the entry number, what was passed, and whether it agreed.
struct Probe {
    int entry;
    uint64_t input;
    // Answers of different types are widened or packed into 64 bits, so a single comparison serves
    // all entries.
    uint64_t got;
    uint64_t want;
};

// Puts the first half in bits 0 to 15 and the second in bits 16 to 31 by value: a = 0xCDEF and b =
// 0x89AB give 0x89ABCDEF.
uint64_t pack(boundary::U16x2 r) {
    return r.a | uint64_t{r.b} << 16;
}
// Gives the nested form the same packing as U16x2, so expected values are written the same way for
// both.
uint64_t pack(boundary::U16x1x1 r) {
    return r.a.a | uint64_t{r.b.a} << 16;
}
// Extracts one 16-bit lane: from 0x0123456789ABCDEF, position 16 gives 0x89AB.
uint64_t bits(uint64_t n, int from) {
    return (n >> from) & 0xFFFF;
}

}  // namespace

// The path in messages starts at "layout_check". Only the count and the plugin's layout are filled
// in; verify_header adds the rest of the summary.
Result<HeaderSummary, std::string> verify_layouts(const TypeLayout* root) {
    Walk walk;
    if (auto r = walk.compare(root, expected_plugin_ref(), "layout_check"); !r) {
        return Err{std::move(r.error())};
    }
    HeaderSummary summary;
    summary.layouts_checked = walk.described();
    // compare() refuses a null root, so it can be dereferenced here.
    summary.plugin_layout = root->target;
    return summary;
}

Result<Unit, std::string> run_self_test(const AbiSelfTest* t) {
    using boundary::U16x1;
    using boundary::U16x2;
    if (t == nullptr) {
        return Err{std::string("header field `abi_self_test` is null")};
    }
    // Views the table as an array of function pointers to test them in a loop. This relies on
    // AbiSelfTest starting with its fifteen entries in order and nothing between them. All are
    // tested before the first call.
    void (*const* entries)() = reinterpret_cast<void (*const*)()>(t);
    for (int i = 0; i < 15; ++i) {
        if (entries[i] == nullptr) {
            return Err{"self-test entry " + std::to_string(i + 1) + " is null"};
        }
    }
    std::vector<Probe> probes;
    // Inputs chosen so every 16-bit lane differs and has high bits set.
    for (uint64_t n : {uint64_t{0x0123456789ABCDEF}, uint64_t{0xFEDCBA9876543210},
                       uint64_t{0x0000000700060005}}) {
        // For 0x0123456789ABCDEF the lanes are a = 0xCDEF, b = 0x89AB, c = 0x4567 and d = 0x0123,
        // and n32 is 0x89ABCDEF, which holds a and b together.
        uint16_t a = static_cast<uint16_t>(bits(n, 0));
        uint16_t b = static_cast<uint16_t>(bits(n, 16));
        uint16_t c = static_cast<uint16_t>(bits(n, 32));
        uint16_t d = static_cast<uint16_t>(bits(n, 48));
        uint32_t n32 = static_cast<uint32_t>(n);
        probes.push_back({1, a, t->t1(U16x1{a}), a});
        // The lane is expected back in bits 16 to 31: 0xCDEF becomes 0xCDEF0000.
        probes.push_back({2, a, t->t2(U16x1{a}), uint64_t{a} << 16});
        probes.push_back({3, n32, t->t3(n32).a, bits(n32, 0)});
        probes.push_back({4, n32, t->t4(n32).a, bits(n32, 16)});
        // Entries 5 to 7 take the same pair and differ in where the lanes must land. Here 0xCDEF
        // and 0x89AB give 0x89ABCDEF0000. The shifts bind tighter than the | between them.
        probes.push_back({5, n32, t->t5(U16x2{a, b}), uint64_t{a} << 16 | uint64_t{b} << 32});
        probes.push_back({6, n32, t->t6(U16x2{a, b}), a | uint64_t{b} << 32});
        probes.push_back({7, n32, t->t7(U16x2{a, b}), a | uint64_t{b} << 16});
        // Entries 8 to 10 go the other way, from a 64-bit value to a pair. This one takes the two
        // middle lanes, 0x89AB and 0x4567, which pack to 0x456789AB.
        probes.push_back({8, n, pack(t->t8(n)), bits(n, 16) | bits(n, 32) << 16});
        probes.push_back({9, n, pack(t->t9(n)), bits(n, 0) | bits(n, 32) << 16});
        probes.push_back({10, n, pack(t->t10(n)), bits(n, 0) | bits(n, 16) << 16});
        probes.push_back(
            {11, n32, t->t11(U16x1{a}, U16x1{b}), uint64_t{a} << 16 | uint64_t{b} << 48});
        // Expects the same value as entry 6, but the lanes are passed as two separate arguments
        // instead of one struct.
        probes.push_back({12, n32, t->t12(U16x1{a}, U16x1{b}), a | uint64_t{b} << 32});
        probes.push_back({13, n, pack(t->t13(n)), bits(n, 16) | bits(n, 48) << 16});
        probes.push_back({14, n, pack(t->t14(n)), bits(n, 0) | bits(n, 32) << 16});
        // Putting the four lanes back in their places must give n again.
        probes.push_back({15, n, t->t15(a, b, c, d),
                          a | uint64_t{b} << 16 | uint64_t{c} << 32 | uint64_t{d} << 48});
    }
    // The calls have all been made by now. Probes are in order of input and then entry, so the
    // failure reported is the first one for the earliest input that has any.
    for (const Probe& p : probes) {
        if (p.got != p.want) {
            char buf[160];
            // %llx takes unsigned long long, which uint64_t need not be on every platform, hence
            // the casts.
            std::snprintf(buf, sizeof buf,
                          "self-test entry %d answered 0x%llx for input 0x%llx, expected 0x%llx",
                          p.entry, static_cast<unsigned long long>(p.got),
                          static_cast<unsigned long long>(p.input),
                          static_cast<unsigned long long>(p.want));
            return Err{std::string(buf)};
        }
    }
    return Unit{};
}

Result<HeaderSummary, std::string> verify_header(const LibraryHeader& h) {
    char marker[32];
    // Rebuilds the marker as 32 bytes padded with spaces. The text is copied without its
    // terminating NUL, which would otherwise replace one space, and must fit in the 32 bytes. The
    // comparison then covers the padding too.
    std::memset(marker, ' ', sizeof marker);
    std::memcpy(marker, boundary::HEADER_MARKER, sizeof boundary::HEADER_MARKER - 1);
    if (std::memcmp(h.marker, marker, sizeof marker) != 0) {
        return Err{std::string("header field `marker` is not the loader's marker")};
    }
    // Both numbers must match exactly, so 0.10 and 0.12 are refused alike.
    if (h.abi_major != 0 || h.abi_minor != 11) {
        return Err{"header fields `abi_major`.`abi_minor` are " + std::to_string(h.abi_major) +
                   "." + std::to_string(h.abi_minor) + ", expected 0.11"};
    }
    // The three results are built before the loop starts, and the first failure in this order is
    // returned. `auto r` makes a copy because elements of an initializer list are const, and the
    // error can be moved out of that copy.
    for (auto r : {header_text("root_base_name", h.root_base_name, "zorvex_plugin"),
                   header_text("root_name", h.root_name, "zorvex_plugin"),
                   header_text("root_version", h.root_version, boundary::INTERFACE_VERSION)}) {
        if (!r) {
            return Err{std::move(r.error())};
        }
    }
    // The description is used further down only under tag 0, so the tag has to be settled first.
    if (h.layout_check.tag != 0) {
        return Err{"header field `layout_check` has tag " + std::to_string(h.layout_check.tag) +
                   ", expected 0 (a description follows)"};
    }
    // This function and the next are tested for null but not called during verification.
    if (h.init_globals == nullptr) {
        return Err{std::string("header field `init_globals` is null")};
    }
    if (h.load_root_module == nullptr) {
        return Err{std::string("header field `load_root_module` is null")};
    }
    const auto* locks = h.module_slot.lock_table;
    // The low four bits of accessible_fields must all be set: 7 is refused, 31 passes. The
    // short-circuit order matters, as the function pointers are read only after the table is known
    // to be non-null and the bits are present.
    if (locks == nullptr || (locks->head.accessible_fields & 15) != 15 || locks->lock == nullptr ||
        locks->try_lock == nullptr || locks->unlock == nullptr || locks->try_lock_for == nullptr) {
        return Err{std::string(
            "header field `module_slot.lock_table` lacks one of lock, try_lock, unlock, "
            "try_lock_for")};
    }
    // Layouts must agree before the self-test makes its calls into the plugin.
    auto summary = verify_layouts(h.layout_check.description);
    if (!summary) {
        return summary;
    }
    if (auto r = run_self_test(h.abi_self_test); !r) {
        return Err{std::move(r.error())};
    }
    // Keeps the layout count and plugin_layout from verify_layouts and adds the header's own
    // values.
    HeaderSummary s = std::move(summary.value());
    s.marker = std::string(boundary::HEADER_MARKER);
    s.abi_major = h.abi_major;
    s.abi_minor = h.abi_minor;
    // The header's names and version have compared equal to these constants, so the host's copies
    // can be stored.
    s.root_name = "zorvex_plugin";
    s.root_version = boundary::INTERFACE_VERSION;
    // Counts table entries, not calls: each of the fifteen was called with three inputs, and
    // run_self_test succeeds only if all 45 answers agree.
    s.self_tests_passed = 15;
    return s;
}

}  // namespace tessaly::host
