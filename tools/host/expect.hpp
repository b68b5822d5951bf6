#pragma once
// The host's own picture of every boundary type, as the loader contract states
// it, independent of the plugin's descriptions. verify.cpp walks a plugin's
// layout graph side by side with this one.

#include <cstdint>
#include <string_view>
#include <vector>

#include "boundary/layout.hpp"

namespace tessaly::host {

enum class Package : uint8_t {
    Interface,  // "zorvex-interface" 0.1.0, module zorvex_interface
    Loader,     // the loading scheme's own package
    Primitive,  // the language's primitives (package name only)
    Unchecked,  // pointers, functions, arrays: the contract gives them no package
};

enum class ZeroRule : uint8_t { Impossible, Possible, Unchecked };

struct Expected;

struct ExpectedField {
    std::string_view name;
    uint64_t offset;
    const Expected* type;
};

struct ExpectedVariant {
    std::vector<std::string_view> names;  // accepted spellings, first is the one reported
    uint64_t discriminant;
    const Expected* payload;  // null: carries nothing
};

struct Expected {
    std::string_view shown;               // how messages name the type
    std::vector<std::string_view> names;  // accepted names; empty: not checked
    bool generic = false;                 // also accept a name followed by "<...>"
    Package package = Package::Unchecked;
    boundary::LayoutKind kind = boundary::LayoutKind::Primitive;
    uint64_t size = 0;
    uint64_t alignment = 0;
    ZeroRule all_zero = ZeroRule::Unchecked;
    bool needs_type_id = false;
    std::vector<ExpectedField> fields;
    std::vector<ExpectedVariant> variants;
    uint64_t payload_offset = 0;
    const Expected* target = nullptr;  // Pointer: pointee (null: opaque); Array: element
    uint64_t array_length = 0;
    std::vector<const Expected*> params;  // Function
    const Expected* result = nullptr;     // Function; null: returns nothing
};

// The expectation of PluginRef, from which every other one is reachable.
const Expected& expected_plugin_ref();
// The expectation of the Plugin prefix record.
const Expected& expected_plugin();

}  // namespace tessaly::host
