// What a launch that goes on to run holds of its place as the running copy.
// Its contents are the platform's (the instance lock and the listening
// hand-off endpoint of the first copy). It lives in the launcher, which hands
// its contents to the program's body as plain C values (hand_over(),
// handover.hpp).
#pragma once

#include <memory>

namespace orv::single_instance {

class Claim {
public:
    // Defined by the platform's transport (transport_<os>.hpp).
    struct Parts;
    // Deletes the parts; defined beside them (launch_<os>.cpp), where they are
    // a complete type.
    struct Deleter {
        void operator()(Parts* parts) const noexcept;
    };
    using Owned = std::unique_ptr<Parts, Deleter>;

    Claim() noexcept = default;
    explicit Claim(Owned parts) noexcept : parts_(std::move(parts)) {}

    // Null for a launch that holds nothing: one that runs on its own.
    Parts* parts() const noexcept { return parts_.get(); }

private:
    Owned parts_;
};

}  // namespace orv::single_instance
