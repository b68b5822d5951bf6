// The layout graph. Descriptions refer to one another by address (a vector
// names its table, whose functions take the vector), so every description is
// declared first and defined afterwards; all of it is constant-initialised.
//
// TESSALY_SKEWED_MATCH_LAYOUT is defined only for the tessaly-skewed test
// fixture: its Match description lists one field more than the record has,
// which a verifying host must refuse.

#include <cstdint>

#include "boundary/descriptions.hpp"
#include "boundary/vectors.hpp"

namespace tessaly::boundary {
namespace {

// N counts the literal's closing zero, which the length leaves out: "u8" has N = 3 and gives
// length 2. The text must have static storage, since the descriptions outlive every call.
template <size_t N>
constexpr AbiStr str(const char (&text)[N]) {
    return AbiStr{text, N - 1};
}

enum class Package { Interface, Loader, Language };

struct PackageNames {
    AbiStr package, version, module;
};

// Language leaves the switch by break, so the last return serves it and also gives the function a
// result on every path.
constexpr PackageNames names_of(Package p) {
    switch (p) {
        case Package::Interface:
            return {str(INTERFACE_PACKAGE), str(INTERFACE_VERSION), str(INTERFACE_MODULE)};
        case Package::Loader:
            return {str(LOADER_PACKAGE), str(LOADER_VERSION), str(LOADER_MODULE)};
        case Package::Language:
            break;
    }
    return {str(PRIMITIVE_PACKAGE), str(""), str("")};
}

// What a description of any kind needs. Shapes are written as positional braces, and size and
// alignment have the same type, so swapping them compiles without complaint: size comes first.
struct Shape {
    AbiStr name;
    Package package;
    uint64_t size;
    uint64_t alignment;
    bool all_zero_impossible;
    LayoutKind kind;
};

// The empty braces set every pointer to null and every count to 0. The helpers below then fill in
// only the members their kind uses, and a reader can rely on the rest being empty.
constexpr TypeLayout describe(const Shape& s) {
    PackageNames p = names_of(s.package);
    TypeLayout t{};
    t.name = s.name;
    t.package = p.package;
    t.package_version = p.version;
    t.module_path = p.module;
    t.size = s.size;
    t.alignment = s.alignment;
    t.all_zero_impossible = s.all_zero_impossible;
    t.kind = s.kind;
    return t;
}

// Serves both Struct and PrefixRecord. The count comes from the array itself, so adding a field
// cannot leave field_count behind; size and offsets are written by hand and do not follow. Only
// the array's address is kept, so it must be static.
template <size_t N>
constexpr TypeLayout record(const Shape& s, const FieldLayout (&fields)[N]) {
    TypeLayout t = describe(s);
    t.fields = fields;
    t.field_count = N;
    t.type_id = &type_id;
    return t;
}

// The variants must already stand in discriminant order, as nothing here sorts or checks them. The
// payload offset is 0 for GrowMode, which carries nothing, and 8 for the others.
template <size_t N>
constexpr TypeLayout tagged(const Shape& s, uint64_t payload_offset,
                            const VariantLayout (&variants)[N]) {
    TypeLayout t = describe(s);
    t.variants = variants;
    t.variant_count = N;
    t.payload_offset = payload_offset;
    t.type_id = &type_id;
    return t;
}

// The size is passed as the alignment too, so this suits only types aligned to their own size,
// such as u32 with 4 and 4. Zero is a valid value of each, and type_id stays null.
constexpr TypeLayout primitive(const AbiStr& name, uint64_t size) {
    return describe({name, Package::Language, size, size, false, LayoutKind::Primitive});
}

// Every pointer in the graph is never null: buffers point at least at the
// alignment address, tables and identities at static storage.
constexpr TypeLayout pointer(const AbiStr& name, const TypeLayout* target) {
    // Only the target's address is stored, never its content, so a pointer can be described before
    // its pointee is defined.
    TypeLayout t = describe({name, Package::Language, 8, 8, true, LayoutKind::Pointer});
    t.target = target;
    return t;
}

// The 8 bytes are those of the function pointer; parameters and result are found through the
// signature.
constexpr TypeLayout function(const AbiStr& name, const FunctionLayout* signature) {
    TypeLayout t = describe({name, Package::Language, 8, 8, true, LayoutKind::Function});
    t.function = signature;
    return t;
}

}  // namespace

// ---- declarations of the descriptions the header does not name ----
namespace layouts {
// Without extern, a const at namespace scope would need its initialiser here and would have
// internal linkage. The early names are needed because the graph has cycles: AbiVec<u8> leads to
// its table, to the destructor's signature, to *AbiVec<u8> and back to AbiVec<u8>. A walk over the
// graph must therefore remember what it has visited, or it would not end.
extern const TypeLayout U8_PTR, MATCH_PTR, BYTE_VEC_PTR, MATCH_VEC_PTR, BYTE_TABLE_PTR,
    MATCH_TABLE_PTR, IDENTITY_PTR, FINGERPRINT;
extern const TypeLayout FN_TYPE_ID, FN_BYTE_DESTRUCTOR, FN_BYTE_GROW, FN_BYTE_SHRINK,
    FN_MATCH_DESTRUCTOR, FN_MATCH_GROW, FN_MATCH_SHRINK;
extern const TypeLayout FN_INIT, FN_INFO, FN_GET_MATCHES, FN_POLL_MATCHES, FN_HANDLE_SELECTION;
extern const TypeLayout FN_LOCK, FN_TRY_LOCK, FN_UNLOCK, FN_TRY_LOCK_FOR;
}  // namespace layouts

using namespace layouts;

namespace {

// The alignment is fixed at 8, so a loader record with another alignment has to spell out its
// Shape.
constexpr Shape loader_struct(const AbiStr& name, uint64_t size, bool zero_impossible) {
    return {name, Package::Loader, size, 8, zero_impossible, LayoutKind::Struct};
}

// ---- fields, variants and signatures ----

constexpr FieldLayout TYPE_ID_RECORD_FIELDS[] = {
    {str("library_identity"), 0, &IDENTITY_PTR},
    {str("type_fingerprint"), 8, &FINGERPRINT},
};

constexpr VariantLayout GROW_MODE_VARIANTS[] = {
    {str("exact"), 0, nullptr},
    {str("at_least"), 1, nullptr},
};

// Four 8-byte fields end at 24 + 8 = 32, the size given in BYTE_VEC_LAYOUT. Buffer and vtable are
// pointers that are never null, which is why the vector is marked all-zero impossible.
constexpr FieldLayout BYTE_VEC_FIELDS[] = {
    {str("buffer"), 0, &U8_PTR},
    {str("length"), 8, &U64_LAYOUT},
    {str("capacity"), 16, &U64_LAYOUT},
    {str("vtable"), 24, &BYTE_TABLE_PTR},
};
// The offsets equal those of the byte vector; only the types behind buffer and vtable tell the two
// apart.
constexpr FieldLayout MATCH_VEC_FIELDS[] = {
    {str("buffer"), 0, &MATCH_PTR},
    {str("length"), 8, &U64_LAYOUT},
    {str("capacity"), 16, &U64_LAYOUT},
    {str("vtable"), 24, &MATCH_TABLE_PTR},
};

// The last function ends at 40 + 8 = 48, the size in BYTE_TABLE_LAYOUT. A function added at 48
// would need that size raised to 56.
constexpr FieldLayout BYTE_TABLE_FIELDS[] = {
    {str("type_id"), 16, &FN_TYPE_ID},
    {str("destructor"), 24, &FN_BYTE_DESTRUCTOR},
    {str("grow_capacity_to"), 32, &FN_BYTE_GROW},
    {str("shrink_to_fit"), 40, &FN_BYTE_SHRINK},
};
// type_id takes no vector, so both tables share its description; the other three name the vector
// type in their parameters and need their own.
constexpr FieldLayout MATCH_TABLE_FIELDS[] = {
    {str("type_id"), 16, &FN_TYPE_ID},
    {str("destructor"), 24, &FN_MATCH_DESTRUCTOR},
    {str("grow_capacity_to"), 32, &FN_MATCH_GROW},
    {str("shrink_to_fit"), 40, &FN_MATCH_SHRINK},
};

// The table functions take the vector by pointer, so the lists name BYTE_VEC_PTR and not
// BYTE_VEC_LAYOUT.
constexpr const TypeLayout* BYTE_VEC_ONLY[] = {&BYTE_VEC_PTR};
constexpr const TypeLayout* BYTE_GROW_PARAMS[] = {&BYTE_VEC_PTR, &U64_LAYOUT, &GROW_MODE_LAYOUT};
constexpr const TypeLayout* MATCH_VEC_ONLY[] = {&MATCH_VEC_PTR};
constexpr const TypeLayout* MATCH_GROW_PARAMS[] = {&MATCH_VEC_PTR, &U64_LAYOUT, &GROW_MODE_LAYOUT};

// The parameter counts in these signatures are written by hand and must equal the array lengths:
// BYTE_GROW_PARAMS holds three entries, hence 3. A larger number would send a reader past the end
// of the array.
constexpr FunctionLayout SIG_TYPE_ID = {nullptr, 0, &TYPE_ID_RECORD_LAYOUT};
constexpr FunctionLayout SIG_BYTE_DESTRUCTOR = {BYTE_VEC_ONLY, 1, nullptr};
constexpr FunctionLayout SIG_BYTE_GROW = {BYTE_GROW_PARAMS, 3, nullptr};
constexpr FunctionLayout SIG_BYTE_SHRINK = {BYTE_VEC_ONLY, 1, nullptr};
constexpr FunctionLayout SIG_MATCH_DESTRUCTOR = {MATCH_VEC_ONLY, 1, nullptr};
constexpr FunctionLayout SIG_MATCH_GROW = {MATCH_GROW_PARAMS, 3, nullptr};
constexpr FunctionLayout SIG_MATCH_SHRINK = {MATCH_VEC_ONLY, 1, nullptr};

// One vector at offset 0 and nothing else, so the string takes over the vector's 32 bytes and its
// all-zero rule.
constexpr FieldLayout ABI_STRING_FIELDS[] = {
    {str("inner"), 0, &BYTE_VEC_LAYOUT},
};

// The payload starts at 8 and the string takes 32 bytes, which gives the size of 40 in
// OPTION_STRING_LAYOUT.
constexpr VariantLayout OPTION_STRING_VARIANTS[] = {
    {str("Present"), OPTION_PRESENT, &ABI_STRING_LAYOUT},
    {str("Absent"), OPTION_ABSENT, nullptr},
};
// Here the payload is 8 bytes, so the whole is 8 + 8 = 16.
constexpr VariantLayout OPTION_U64_VARIANTS[] = {
    {str("Present"), OPTION_PRESENT, &U64_LAYOUT},
    {str("Absent"), OPTION_ABSENT, nullptr},
};

// Each offset is the end of the field before, rounded up to 8: title ends at 32, description at 32
// + 40 = 72, use_pango at 73, so icon starts at 80 and ends at 120, and id ends at 136. The extra
// field of the skewed build starts at 136, just past the record, whose stated size stays 136.
constexpr FieldLayout MATCH_FIELDS[] = {
    {str("title"), 0, &ABI_STRING_LAYOUT}, {str("description"), 32, &OPTION_STRING_LAYOUT},
    {str("use_pango"), 72, &BOOL_LAYOUT},  {str("icon"), 80, &OPTION_STRING_LAYOUT},
    {str("id"), 120, &OPTION_U64_LAYOUT},
#ifdef TESSALY_SKEWED_MATCH_LAYOUT
    {str("score"), 136, &U64_LAYOUT},
#endif
};

constexpr FieldLayout PLUGIN_INFO_FIELDS[] = {
    {str("name"), 0, &ABI_STRING_LAYOUT},
    {str("icon"), 32, &ABI_STRING_LAYOUT},
};

// Only Ready has a payload; its 32-byte vector after the offset of 8 sets the size of 40.
constexpr VariantLayout POLL_RESULT_VARIANTS[] = {
    {str("Ready"), POLL_READY, &MATCH_VEC_LAYOUT},
    {str("Pending"), POLL_PENDING, nullptr},
    {str("Cancelled"), POLL_CANCELLED, nullptr},
};

// The largest payload sets the size: 8 + 32 = 40. Refresh uses just the one byte at offset 8. Copy
// and Stdout are described as byte vectors, not as AbiString.
constexpr VariantLayout HANDLE_RESULT_VARIANTS[] = {
    {str("Close"), HANDLE_CLOSE, nullptr},
    {str("Refresh"), HANDLE_REFRESH, &BOOL_LAYOUT},
    {str("Copy"), HANDLE_COPY, &BYTE_VEC_LAYOUT},
    {str("Stdout"), HANDLE_STDOUT, &BYTE_VEC_LAYOUT},
};

// Unlike the table functions, the entry points take their records by value, so these lists name
// the records themselves and not pointers to them.
constexpr const TypeLayout* STRING_ONLY[] = {&ABI_STRING_LAYOUT};
constexpr const TypeLayout* U64_ONLY[] = {&U64_LAYOUT};
constexpr const TypeLayout* MATCH_ONLY[] = {&MATCH_LAYOUT};

constexpr FunctionLayout SIG_INIT = {STRING_ONLY, 1, nullptr};
constexpr FunctionLayout SIG_INFO = {nullptr, 0, &PLUGIN_INFO_LAYOUT};
// The u64 returned here has the same description as the one poll_matches takes.
constexpr FunctionLayout SIG_GET_MATCHES = {STRING_ONLY, 1, &U64_LAYOUT};
constexpr FunctionLayout SIG_POLL_MATCHES = {U64_ONLY, 1, &POLL_RESULT_LAYOUT};
constexpr FunctionLayout SIG_HANDLE_SELECTION = {MATCH_ONLY, 1, &HANDLE_RESULT_LAYOUT};

constexpr FieldLayout PLUGIN_FIELDS[] = {
    {str("init"), 16, &FN_INIT},
    {str("info"), 24, &FN_INFO},
    {str("get_matches"), 32, &FN_GET_MATCHES},
    {str("poll_matches"), 40, &FN_POLL_MATCHES},
    {str("handle_selection"), 48, &FN_HANDLE_SELECTION},
};

// nanos ends at 8 + 4 = 12, and the alignment of 8 rounds the record up to 16 bytes.
constexpr FieldLayout TIMEOUT_FIELDS[] = {
    {str("seconds"), 0, &U64_LAYOUT},
    {str("nanos"), 8, &U32_LAYOUT},
};

// The lock's state is passed as a plain byte pointer, so the description tells nothing about what
// lies behind it.
constexpr const TypeLayout* STATE_ONLY[] = {&U8_PTR};
constexpr const TypeLayout* STATE_AND_TIMEOUT[] = {&U8_PTR, &TIMEOUT_LAYOUT};

constexpr FunctionLayout SIG_LOCK = {STATE_ONLY, 1, nullptr};
constexpr FunctionLayout SIG_TRY_LOCK = {STATE_ONLY, 1, &BOOL_LAYOUT};
constexpr FunctionLayout SIG_UNLOCK = {STATE_ONLY, 1, nullptr};
constexpr FunctionLayout SIG_TRY_LOCK_FOR = {STATE_AND_TIMEOUT, 2, &BOOL_LAYOUT};

constexpr FieldLayout SLOT_LOCK_TABLE_FIELDS[] = {
    {str("lock"), 16, &FN_LOCK},
    {str("try_lock"), 24, &FN_TRY_LOCK},
    {str("unlock"), 32, &FN_UNLOCK},
    {str("try_lock_for"), 40, &FN_TRY_LOCK_FOR},
};

}  // namespace

// ---- primitives ----
constinit const TypeLayout U8_LAYOUT = primitive(str("u8"), 1);
constinit const TypeLayout U32_LAYOUT = primitive(str("u32"), 4);
constinit const TypeLayout U64_LAYOUT = primitive(str("u64"), 8);
// Size and alignment are the same as for u8, so only the name separates the two.
constinit const TypeLayout BOOL_LAYOUT = primitive(str("bool"), 1);

// ---- the loading scheme's own records ----
constinit const TypeLayout TYPE_ID_RECORD_LAYOUT =
    record(loader_struct(str("TypeIdRecord"), 24, true), TYPE_ID_RECORD_FIELDS);
// Four bytes wide, unlike the one-byte tag of the records with payloads. All zero is "exact", a
// valid mode.
constinit const TypeLayout GROW_MODE_LAYOUT = tagged(
    {str("GrowMode"), Package::Loader, 4, 4, false, LayoutKind::Enum}, 0, GROW_MODE_VARIANTS);
constinit const TypeLayout BYTE_VEC_LAYOUT =
    record(loader_struct(str("AbiVec<u8>"), 32, true), BYTE_VEC_FIELDS);
constinit const TypeLayout MATCH_VEC_LAYOUT =
    record(loader_struct(str("AbiVec<Match>"), 32, true), MATCH_VEC_FIELDS);
constinit const TypeLayout BYTE_TABLE_LAYOUT =
    record({str("VecFunctionTable<u8>"), Package::Loader, 48, 8, true, LayoutKind::PrefixRecord},
           BYTE_TABLE_FIELDS);
constinit const TypeLayout MATCH_TABLE_LAYOUT =
    record({str("VecFunctionTable<Match>"), Package::Loader, 48, 8, true, LayoutKind::PrefixRecord},
           MATCH_TABLE_FIELDS);
constinit const TypeLayout ABI_STRING_LAYOUT =
    record(loader_struct(str("AbiString"), 32, true), ABI_STRING_FIELDS);
// An all-zero optional string would be a present string without a buffer.
constinit const TypeLayout OPTION_STRING_LAYOUT =
    tagged({str("AbiOption<AbiString>"), Package::Loader, 40, 8, true, LayoutKind::Enum}, 8,
           OPTION_STRING_VARIANTS);
// All zero is a present 0, a valid value.
constinit const TypeLayout OPTION_U64_LAYOUT =
    tagged({str("AbiOption<u64>"), Package::Loader, 16, 8, false, LayoutKind::Enum}, 8,
           OPTION_U64_VARIANTS);
// All zero is a timeout of no length, which is a valid value.
constinit const TypeLayout TIMEOUT_LAYOUT =
    record(loader_struct(str("Timeout"), 16, false), TIMEOUT_FIELDS);
constinit const TypeLayout SLOT_LOCK_TABLE_LAYOUT =
    record({str("SlotLockTable"), Package::Loader, 48, 8, true, LayoutKind::PrefixRecord},
           SLOT_LOCK_TABLE_FIELDS);

// ---- the interface's records ----
constinit const TypeLayout MATCH_LAYOUT =
    record({str("Match"), Package::Interface, 136, 8, true, LayoutKind::Struct}, MATCH_FIELDS);
constinit const TypeLayout PLUGIN_INFO_LAYOUT = record(
    {str("PluginInfo"), Package::Interface, 64, 8, true, LayoutKind::Struct}, PLUGIN_INFO_FIELDS);
// All zero would be Ready with a vector without a buffer.
constinit const TypeLayout POLL_RESULT_LAYOUT =
    tagged({str("PollResult"), Package::Interface, 40, 8, true, LayoutKind::Enum}, 8,
           POLL_RESULT_VARIANTS);
// All zero is Close, which carries nothing: a valid value.
constinit const TypeLayout HANDLE_RESULT_LAYOUT =
    tagged({str("HandleResult"), Package::Interface, 40, 8, false, LayoutKind::Enum}, 8,
           HANDLE_RESULT_VARIANTS);
// The 16-byte head and five functions of 8 bytes give 16 + 40 = 56.
constinit const TypeLayout PLUGIN_LAYOUT = record(
    {str("Plugin"), Package::Interface, 56, 8, true, LayoutKind::PrefixRecord}, PLUGIN_FIELDS);
// pointer() is not used because it would name the language's package, while PluginRef belongs to
// the interface. The lambda is called at once, and constinit makes the build fail unless its
// result is a constant.
constinit const TypeLayout PLUGIN_REF_LAYOUT = [] {
    TypeLayout t =
        describe({str("PluginRef"), Package::Interface, 8, 8, true, LayoutKind::Pointer});
    t.target = &PLUGIN_LAYOUT;
    return t;
}();

// ---- pointers, arrays and functions ----
namespace layouts {
constinit const TypeLayout U8_PTR = pointer(str("*u8"), &U8_LAYOUT);
constinit const TypeLayout MATCH_PTR = pointer(str("*Match"), &MATCH_LAYOUT);
constinit const TypeLayout BYTE_VEC_PTR = pointer(str("*AbiVec<u8>"), &BYTE_VEC_LAYOUT);
constinit const TypeLayout MATCH_VEC_PTR = pointer(str("*AbiVec<Match>"), &MATCH_VEC_LAYOUT);
constinit const TypeLayout BYTE_TABLE_PTR =
    pointer(str("*VecFunctionTable<u8>"), &BYTE_TABLE_LAYOUT);
constinit const TypeLayout MATCH_TABLE_PTR =
    pointer(str("*VecFunctionTable<Match>"), &MATCH_TABLE_LAYOUT);
// The identity word's content is never read; it is described as the u64 it is.
constinit const TypeLayout IDENTITY_PTR = pointer(str("*u64"), &U64_LAYOUT);
// The alignment is 1, so the array can follow the identity pointer at offset 8 without padding and
// end at 24, the size of TypeIdRecord.
constinit const TypeLayout FINGERPRINT = [] {
    TypeLayout t = describe({str("[u8; 16]"), Package::Language, 16, 1, false, LayoutKind::Array});
    t.target = &U8_LAYOUT;
    t.array_length = 16;
    return t;
}();

// Each name repeats the field name in its table. Functions with the same name in the two vector
// tables differ only in their signature.
constinit const TypeLayout FN_TYPE_ID = function(str("type_id"), &SIG_TYPE_ID);
constinit const TypeLayout FN_BYTE_DESTRUCTOR = function(str("destructor"), &SIG_BYTE_DESTRUCTOR);
constinit const TypeLayout FN_BYTE_GROW = function(str("grow_capacity_to"), &SIG_BYTE_GROW);
constinit const TypeLayout FN_BYTE_SHRINK = function(str("shrink_to_fit"), &SIG_BYTE_SHRINK);
constinit const TypeLayout FN_MATCH_DESTRUCTOR = function(str("destructor"), &SIG_MATCH_DESTRUCTOR);
constinit const TypeLayout FN_MATCH_GROW = function(str("grow_capacity_to"), &SIG_MATCH_GROW);
constinit const TypeLayout FN_MATCH_SHRINK = function(str("shrink_to_fit"), &SIG_MATCH_SHRINK);

constinit const TypeLayout FN_INIT = function(str("init"), &SIG_INIT);
constinit const TypeLayout FN_INFO = function(str("info"), &SIG_INFO);
constinit const TypeLayout FN_GET_MATCHES = function(str("get_matches"), &SIG_GET_MATCHES);
constinit const TypeLayout FN_POLL_MATCHES = function(str("poll_matches"), &SIG_POLL_MATCHES);
constinit const TypeLayout FN_HANDLE_SELECTION =
    function(str("handle_selection"), &SIG_HANDLE_SELECTION);

// lock and unlock have equal signatures, so if the two changed places only their names would show
// it.
constinit const TypeLayout FN_LOCK = function(str("lock"), &SIG_LOCK);
constinit const TypeLayout FN_TRY_LOCK = function(str("try_lock"), &SIG_TRY_LOCK);
constinit const TypeLayout FN_UNLOCK = function(str("unlock"), &SIG_UNLOCK);
constinit const TypeLayout FN_TRY_LOCK_FOR = function(str("try_lock_for"), &SIG_TRY_LOCK_FOR);
}  // namespace layouts

}  // namespace tessaly::boundary
