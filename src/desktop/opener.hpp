// Handing an address to the desktop's default program for its scheme: the
// operation the navigation rule calls, the desktop's own blocking one, and the
// process's queued one that the `opener` service runs.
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

    // Opens the file at the full path `path` with the desktop's default
    // program for its type. A failure's message is the desktop's reason.
    virtual Result<> open_file(std::string_view path) { return fail("cannot open files: " + std::string(path)); }

    // Shows the file at `path` in the desktop's file manager, selected where
    // the file manager can; else opens its folder.
    virtual Result<> show_in_folder(std::string_view path) {
        return fail("cannot show files in their folder: " + std::string(path));
    }
};

// The desktop's own call (opener_gtk.cpp, opener_win32.cpp). It returns when
// the desktop has answered, which may take a while: it is made on the opener's
// worker (opener_queue.hpp), never on the window's thread.
class DesktopOpener final : public ExternalOpener {
public:
    Result<> open_external(std::string_view target, std::optional<std::string_view> program) override;
    Result<> open_file(std::string_view path) override;
    Result<> show_in_folder(std::string_view path) override;
};

// The process's opener: a QueuedOpener over DesktopOpener, which answers at
// once and reports failed hand-offs on standard error. The `opener` service
// closes it at exit (opener_service.cpp).
ExternalOpener& desktop_opener();

}  // namespace orv::desktop
