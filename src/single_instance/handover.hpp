// What the launcher hands the program's body of the running copy's place.
//
// On Linux the launcher carries its own copy of the C++ runtime and loads the
// body, which has another, so no C++ object may cross from one to the other:
// only the plain C values below do. The launcher keeps every object of its
// own (the hand-off receiver and its thread) and the body reaches them only
// through the launcher's C functions, with a pointer it never looks into; the
// body, in turn, gives the launcher only C functions of its own and a context
// pointer. Windows links the body into the executable, and hands over the
// same way.
//
//   launcher: OrvHandover handover = hand_over(std::move(claim));
//             status = body_entry(url, &handover);
//             release_handover(handover);  // whatever the body left
//   body:     Handover held(*handover);    // takes it all; releases it when it goes
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "single_instance/claim.hpp"
#include "single_instance/payload.hpp"

extern "C" {

// `size` bytes at `data`, not ended by a zero byte.
struct OrvText {
    const char* data;
    std::size_t size;
};

// Tells the body that hand-offs wait to be taken: nonzero when it could (when
// it could not, the next arrival tells again). Called on whatever thread the
// receiver runs on (the receiver's own on Linux, the main thread on Windows);
// it must not block, must not throw, and must not call back into the receiver
// except through `take` on the main thread.
typedef int (*OrvNotify)(void* context);

// The startup ids a launch was given (shell/startup.hpp); empty texts for none.
struct OrvStartupIds {
    OrvText desktop_startup_id;
    OrvText activation_token;
};

// Given each hand-off taken, oldest first: its working directory, its
// arguments and its startup ids, valid for the call only. It must not throw.
typedef void (*OrvHandOffSink)(void* context, OrvText working_directory, const OrvText* arguments,
                               std::size_t argument_count, OrvStartupIds startup);

// The launcher's functions on its receiver. None of them throws.
struct OrvReceiverCalls {
    // What to call when hand-offs wait; called at once when some wait already.
    // Zero when it could not be set (out of memory).
    int (*set_notify)(void* receiver, OrvNotify notify, void* context);
    // Takes every hand-off that waits, giving each to `sink`.
    void (*take)(void* receiver, OrvHandOffSink sink, void* context);
    // Stops the receiver and frees it: later launches find nothing listening.
    void (*stop)(void* receiver);
};

// The running copy's place as plain values. Whoever holds it releases it
// (release_handover).
struct OrvHandover {
    // The instance lock: a descriptor on POSIX, the owned mutex's handle on
    // Windows; kNoLock when this copy holds none.
    std::intptr_t lock;
    // The launcher's hand-off receiver, or null when nothing takes hand-offs;
    // used only through `calls`.
    void* receiver;
    const OrvReceiverCalls* calls;
};

}  // extern "C"

namespace orv::single_instance {

inline constexpr std::intptr_t kNoLock = -1;

// A handover that holds nothing: the body of a launch that runs on its own.
inline constexpr OrvHandover kEmptyHandover{kNoLock, nullptr, nullptr};

// The launcher's side (launch_<os>.cpp): `claim` as plain values, its
// receiver started if it was not yet. The receiver and the lock now belong
// to the handover.
OrvHandover hand_over(Claim claim) noexcept;

// The launcher's side of OrvReceiverCalls::take: gives `hand_off` to `sink` as
// C values, valid for the call. Throws only when out of memory.
void give_hand_off(const HandOff& hand_off, OrvHandOffSink sink, void* context);

// Stops the receiver and releases the lock, in the platform's order
// (handover_<os>.cpp); `handover` holds nothing after. Only C calls: the
// launcher and the body may each call it on what they hold.
void release_handover(OrvHandover& handover) noexcept;

// The body's hold on a handover: it takes everything in it, and releases it
// all when it goes.
class Handover {
public:
    Handover() noexcept : held_(kEmptyHandover) {}
    // Takes what `from` holds; `from` holds nothing after.
    explicit Handover(OrvHandover& from) noexcept;
    Handover(Handover&& other) noexcept;
    Handover& operator=(Handover&& other) noexcept;
    Handover(const Handover&) = delete;
    Handover& operator=(const Handover&) = delete;
    ~Handover() { release(); }

    // Whether a receiver takes hand-offs for this copy.
    bool receives() const noexcept { return held_.receiver != nullptr; }

    // See OrvReceiverCalls. False when nothing receives, or when `notify`
    // could not be set.
    bool set_notify(OrvNotify notify, void* context) noexcept;
    // The hand-offs that wait, copied into this side's own strings.
    std::vector<HandOff> take();

    // Stops the receiver and releases the lock now.
    void release() noexcept { release_handover(held_); }

private:
    OrvHandover held_;
};

}  // namespace orv::single_instance
