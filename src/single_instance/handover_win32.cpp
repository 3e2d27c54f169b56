// Releasing the running copy's place on Windows: the mutex first (released on
// the thread that owns it, the main thread, then closed), then the hand-off
// window: a launch made in between takes the place as a first copy instead of
// finding the mutex held and no window.
#include "single_instance/handover.hpp"

#include <utility>

#include "single_instance/transport_win32.hpp"

namespace orv::single_instance {

void release_handover(OrvHandover& handover) noexcept {
    const OrvHandover held = std::exchange(handover, kEmptyHandover);
    if (held.lock != kNoLock) (void)OwnedMutex(reinterpret_cast<HANDLE>(held.lock)).close();
    if (held.receiver != nullptr) held.calls->stop(held.receiver);
}

}  // namespace orv::single_instance
