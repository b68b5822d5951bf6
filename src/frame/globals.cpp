#include "frame/globals.hpp"

namespace tessaly::frame {

// std::shared_mutex has no constant initialisation; this one is initialised
// when the library loads, before the host can call anything.
NoDestroy<StateSlot> ZORVEX_INTERNAL_DATA;
constinit NoDestroy<JobSlot> ZORVEX_INTERNAL_THREAD;
constinit std::atomic<uint64_t> ZORVEX_INTERNAL_ID_COUNTER{0};

}  // namespace tessaly::frame
