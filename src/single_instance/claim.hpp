// What a launch that goes on to run holds of its place as the running copy.
// Its contents are the platform's (the instance lock and the listening
// hand-off endpoint of the first copy); shared code only passes it on, from the
// launch to the `single-instance` service.
#pragma once

#include <memory>

namespace orv::single_instance {

class Claim {
public:
    // Defined by the platform's transport (transport_<os>.hpp).
    struct Parts;

    Claim() noexcept;
    explicit Claim(std::unique_ptr<Parts> parts) noexcept;
    Claim(Claim&&) noexcept;
    Claim& operator=(Claim&&) noexcept;
    ~Claim();

    // Null for a launch that holds nothing: one that runs on its own.
    Parts* parts() const noexcept { return parts_.get(); }
    // Hands the contents over (to the service); the claim holds nothing after.
    std::unique_ptr<Parts> release() noexcept;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace orv::single_instance
