#pragma once
// The plugin's layout descriptions (encoding: boundary/layout.hpp). All are
// static and constant-initialised. The header's layout_check names
// PLUGIN_REF_LAYOUT, from which every description of a record an entry point
// takes or returns is reachable, including both vector tables;
// SLOT_LOCK_TABLE_LAYOUT is reached through the head of the lock table.
//
// Pointers, functions and arrays are made from the language's own types: they
// name PRIMITIVE_PACKAGE with an empty version and module path, as primitives
// do. Every pointer and function in the graph is never null, so each is marked
// all-zero impossible.

#include "boundary/layout.hpp"

namespace tessaly::boundary {

extern const TypeLayout PLUGIN_REF_LAYOUT;
extern const TypeLayout PLUGIN_LAYOUT;
extern const TypeLayout PLUGIN_INFO_LAYOUT;
extern const TypeLayout MATCH_LAYOUT;
extern const TypeLayout POLL_RESULT_LAYOUT;
extern const TypeLayout HANDLE_RESULT_LAYOUT;
extern const TypeLayout ABI_STRING_LAYOUT;
extern const TypeLayout OPTION_STRING_LAYOUT;
extern const TypeLayout OPTION_U64_LAYOUT;
extern const TypeLayout BYTE_VEC_LAYOUT;
extern const TypeLayout MATCH_VEC_LAYOUT;
extern const TypeLayout BYTE_TABLE_LAYOUT;
extern const TypeLayout MATCH_TABLE_LAYOUT;
extern const TypeLayout TYPE_ID_RECORD_LAYOUT;
extern const TypeLayout GROW_MODE_LAYOUT;
extern const TypeLayout SLOT_LOCK_TABLE_LAYOUT;
extern const TypeLayout TIMEOUT_LAYOUT;

extern const TypeLayout U8_LAYOUT;
extern const TypeLayout U32_LAYOUT;
extern const TypeLayout U64_LAYOUT;
extern const TypeLayout BOOL_LAYOUT;

}  // namespace tessaly::boundary
