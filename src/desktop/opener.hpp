// The `opener` service's open operation on this desktop.
#pragma once

#include "lib/opener.hpp"

namespace orv::desktop {

class DesktopOpener final : public lib::ExternalOpener {
public:
    Result<> open_external(std::string_view target, std::optional<std::string_view> program) override;
};

// The opener keeps no state, so one serves the whole process.
DesktopOpener& desktop_opener();

}  // namespace orv::desktop
