#pragma once
// The encoding of layout descriptions: static records through which the host's
// loader checks, before calling anything, that host and plugin agree on every
// boundary type. The header's layout_check points at the description of
// PluginRef; every other description is reachable from it through `fields`,
// `variants`, `target` and `function`.
//
// Rules of the encoding:
// - Struct: `fields` lists every field in declaration order with its offset.
// - PrefixRecord: the 16-byte PrefixHead is implicit; `fields` lists only the
//   functions, at offsets 16, 24, ..., each of kind Function.
// - Enum: `variants` in discriminant order (0, 1, 2, ...). A tagged record has
//   a one-byte tag at offset 0 and its payload at `payload_offset` (8 for
//   every tagged record here); a variant without payload has `payload` null.
//   A plain enumeration (GrowMode) has no payloads and `payload_offset` 0.
// - Pointer: `target` is the pointee. Function: `function` is the signature
//   (a function pointer, 8 bytes); a null `result` returns nothing.
// - Array: `target` is the element type, `array_length` the count.
// - Primitive: no fields; `name` is one of u8, u16, u32, u64, bool, usize.
// - Every description names its package: "zorvex-interface" "0.1.0" with module
//   path "zorvex_interface" for Plugin, PluginInfo, Match, PollResult and
//   HandleResult; LOADER_PACKAGE for the vector, string, optional, table and
//   header records; PRIMITIVE_PACKAGE for primitives.

#include <cstdint>

#include "boundary/records.hpp"

namespace tessaly::boundary {

enum class LayoutKind : uint8_t {
    Primitive = 0,
    Struct = 1,
    Enum = 2,
    PrefixRecord = 3,
    Pointer = 4,
    Function = 5,
    Array = 6,
};

struct FieldLayout {
    AbiStr name;
    uint64_t offset;
    const TypeLayout* type;
};

struct VariantLayout {
    AbiStr name;
    uint64_t discriminant;
    const TypeLayout* payload;  // null: the variant carries nothing
};

struct FunctionLayout {
    const TypeLayout* const* params;
    uint64_t param_count;
    const TypeLayout* result;  // null: returns nothing
};

struct TypeLayout {
    AbiStr name;
    AbiStr package;
    AbiStr package_version;
    AbiStr module_path;
    uint64_t size;
    uint64_t alignment;
    bool all_zero_impossible;
    LayoutKind kind;
    const FieldLayout* fields;
    uint64_t field_count;
    const VariantLayout* variants;
    uint64_t variant_count;
    uint64_t payload_offset;
    const TypeLayout* target;
    uint64_t array_length;
    const FunctionLayout* function;
    TypeIdRecord (*type_id)();  // null for primitives, pointers and functions
};

inline constexpr char INTERFACE_PACKAGE[] = "zorvex-interface";
inline constexpr char INTERFACE_VERSION[] = "0.1.0";
inline constexpr char INTERFACE_MODULE[] = "zorvex_interface";
inline constexpr char LOADER_PACKAGE[] = "tessaly-loader-abi";
inline constexpr char LOADER_VERSION[] = "0.11.0";
inline constexpr char LOADER_MODULE[] = "tessaly_loader_abi";
inline constexpr char PRIMITIVE_PACKAGE[] = "core";

// The marker at the start of the header: this text padded with spaces to 32 bytes.
inline constexpr char HEADER_MARKER[] = "tessaly root module loader";
static_assert(sizeof(HEADER_MARKER) - 1 <= 32);

}  // namespace tessaly::boundary
