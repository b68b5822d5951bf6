#pragma once
// The plugin's two VecFunctionTables, one for byte vectors (and so for every
// AbiString) and one for Match vectors, and the growth rules behind them.
//
// The tables are what the host calls; each of their functions runs under an
// AbortGuard. Code inside the plugin uses the plain functions below instead:
// they raise a fatal failure that unwinds the calling thread (a match worker,
// say) rather than ending the process from inside a table function.

#include <cstdint>

#include "boundary/records.hpp"

namespace tessaly::boundary {

extern const VecFunctionTable<uint8_t> BYTE_TABLE;
extern const VecFunctionTable<Match> MATCH_TABLE;

// Smallest capacity an `at_least` growth allocates.
inline constexpr uint64_t BYTE_GROWTH_FLOOR = 8;
inline constexpr uint64_t MATCH_GROWTH_FLOOR = 4;

// The record that names this library; every vector the plugin makes carries it.
TypeIdRecord type_id() noexcept;

// The buffer address of a vector that owns no allocation: the element's
// alignment taken as an address.
template <class T>
T* unallocated_buffer() noexcept {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(alignof(T)));
}

// The table rules, for the plugin's own vectors only. A capacity whose size in
// bytes cannot be represented, or an allocation the heap refuses, is fatal.
// Afterwards `vtable` names the plugin's table for the element type.
void grow_capacity_to(AbiVec<uint8_t>& vec, uint64_t target, GrowMode mode);
void grow_capacity_to(AbiVec<Match>& vec, uint64_t target, GrowMode mode);
void shrink_to_fit(AbiVec<uint8_t>& vec);
void shrink_to_fit(AbiVec<Match>& vec);

}  // namespace tessaly::boundary
