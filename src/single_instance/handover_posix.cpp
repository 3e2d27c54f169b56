// Releasing the running copy's place on POSIX: the receiver first (its thread
// ends, its socket is closed and the socket's path removed), while the lock
// still keeps the next copy from binding that path; then the lock. The other
// way round, the next copy could listen and then lose its socket to our
// removal of the path.
#include "single_instance/handover.hpp"

#include <utility>

#include "base/fd_posix.hpp"

namespace orv::single_instance {

void release_handover(OrvHandover& handover) noexcept {
    const OrvHandover held = std::exchange(handover, kEmptyHandover);
    if (held.receiver != nullptr) held.calls->stop(held.receiver);
    if (held.lock != kNoLock) (void)Fd(static_cast<int>(held.lock)).close();
}

}  // namespace orv::single_instance
