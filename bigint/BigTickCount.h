// The system tick count: milliseconds since the system started.
#pragma once

#include <cstdint>

namespace bigint_detail {

uint64_t SystemTickCountMs();

}  // namespace bigint_detail
