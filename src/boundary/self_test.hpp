#pragma once
// The calling-convention self-test: fifteen pure functions the host calls with
// known inputs before it trusts any record passed by value.

#include "boundary/records.hpp"

namespace tessaly::boundary {

extern const AbiSelfTest SELF_TEST;

}  // namespace tessaly::boundary
