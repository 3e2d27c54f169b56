// Handing an address to the desktop's default program for its scheme: the
// operation the navigation rule calls, and the `opener` service's own one on
// this desktop.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orv::desktop {

class ExternalOpener {
public:
    virtual ~ExternalOpener() = default;

    // Asks the desktop to open `target` with its default handler, or with
    // `program` when one is given. Returns once the request has been accepted or
    // refused; it does not wait for the program it starts.
    virtual Result<> open_external(std::string_view target, std::optional<std::string_view> program) = 0;
};

class DesktopOpener final : public ExternalOpener {
public:
    Result<> open_external(std::string_view target, std::optional<std::string_view> program) override;
};

// The opener keeps no state, so one serves the whole process.
DesktopOpener& desktop_opener();

}  // namespace orv::desktop
