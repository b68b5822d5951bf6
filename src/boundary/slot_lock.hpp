#pragma once
// The one-byte lock behind every ModuleSlot: 0 free, 1 held, 2 held with
// waiters possibly asleep. A waiter spins briefly, then sleeps on a parking
// bucket chosen by the byte's address, so a held lock costs no core.

#include <cstdint>

#include "boundary/records.hpp"

namespace tessaly::boundary {

// The table the header's ModuleSlot names; every function runs under an
// AbortGuard (a timeout whose seconds overflow when the nanoseconds carry is
// fatal, and so ends the process).
extern const SlotLockTable SLOT_LOCK_TABLE;

// The same operations for the plugin's own use, unguarded.
void lock_byte(uint8_t* state);
bool try_lock_byte(uint8_t* state) noexcept;
void unlock_byte(uint8_t* state) noexcept;
// Raises a fatal failure if carrying the nanoseconds overflows the seconds.
bool try_lock_byte_for(uint8_t* state, Timeout timeout);

}  // namespace tessaly::boundary
