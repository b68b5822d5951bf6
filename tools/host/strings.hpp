#pragma once
// The host's own strings. Everything the host hands to the plugin (the
// configuration directory, the typed text, the strings of a chosen row) is made
// here and carries the host's own VecFunctionTable, so the plugin frees it back
// into the host's allocator. Every string made is tracked until its destructor
// runs, which lets tests assert that each one comes back exactly once.

#include <cstdint>
#include <string_view>

#include "boundary/records.hpp"

namespace tessaly::host {

// Process-wide totals of the host's strings.
struct StringAccount {
    uint64_t made = 0;       // strings handed out by make_host_string
    uint64_t destroyed = 0;  // strings that came back through the host's destructor
    uint64_t faults = 0;     // destructor calls on a string not alive (twice, or never made here)

    uint64_t live() const { return made - destroyed; }
};

// A new string holding `text`, owned by the caller until handed over. Unlike the
// plugin's strings, a host string always owns an allocation (at least one byte),
// so each live string has an address of its own for the accounting.
boundary::AbiString make_host_string(std::string_view text);

StringAccount host_string_account();

// The host's byte-vector table and the identity it reports.
const boundary::VecFunctionTable<uint8_t>* host_byte_table();
boundary::TypeIdRecord host_type_id();

}  // namespace tessaly::host
