// The hand-off payload a later launch sends to the running copy: its working
// directory and its arguments as one UTF-8 text, "|" between the pieces, ended
// by one zero byte. Nothing is quoted: a "|" inside a piece travels unchanged
// and splits it on the way in, which the receiver tolerates since it ignores
// what it is given.
//
// After that zero byte come the launch's optional fields, each "NAME=value"
// ended by a zero byte of its own: the startup ids the launch was given
// (shell/startup.hpp), named after their variables. A copy that reads only up
// to the first zero byte (as every earlier one did, on both systems) never
// sees them; a payload without them is what such a copy sent; and a field this
// copy does not know, or one that is not whole, is passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/startup.hpp"

namespace orv::single_instance {

// What marks a hand-off message (a WM_COPYDATA's dwData on Windows, the first
// field of the socket frame on Linux).
inline constexpr std::uint64_t kHandOffTag = 1542;
// A payload is a working directory and a command line; a longer one is cut by
// its sender and refused by the receiver rather than read for an unknown sender.
inline constexpr std::size_t kMaxPayloadSize = 64 * 1024;

struct HandOff {
    std::string working_directory;
    std::vector<std::string> arguments;
    shell::StartupIds startup{};  // what the launch was given to come to the front with
    friend bool operator==(const HandOff&, const HandOff&) = default;
};

// working_directory + "|" + the arguments joined with "|" + one zero byte; a
// launch always has at least its program name. With no arguments at all there
// is no "|", so that parse_payload() gives back exactly what was built.
std::string build_payload(std::string_view working_directory, std::span<const std::string> arguments);

// The fields for `ids` as they follow the text: one "NAME=value" and a zero
// byte for each id that is not empty. Empty when there is none.
std::string build_fields(const shell::StartupIds& ids);

// `payload` (as build_payload() makes it, without fields) cut to at most `max_size` bytes when
// it is longer: its text is shortened to whole UTF-8 characters and still
// ends with the zero byte. The running copy ignores what it is given, so a
// long command line is shortened rather than not sent. `max_size` is at least 1.
std::string cut_payload(std::string payload, std::size_t max_size);

// `working_directory` and `arguments` with `ids` as fields, cut to at most
// `max_size` bytes: the text is cut (cut_payload()) to leave room for the
// fields, and the fields are left out when even an empty text would not leave
// it. `max_size` is at least 1.
std::string build_launch_payload(std::string_view working_directory, std::span<const std::string> arguments,
                                 const shell::StartupIds& ids, std::size_t max_size);

// The bytes up to the first zero byte (all of them when there is none), decoded
// as UTF-8 with U+FFFD for each ill-formed sequence, split at every "|" with
// empty pieces kept: the first piece is the working directory, the rest are the
// arguments (none when the text has no "|"). The fields after that zero byte
// give the startup ids: the first of each name counts, an invalid value
// (shell::valid_startup_id()) is dropped, and a field with another name, with
// no "=", or with no zero byte of its own at the end, is passed over.
HandOff parse_payload(std::string_view bytes);

// A payload handed over as `size` bytes at `data` (a WM_COPYDATA's lpData and
// cbData), fields included: the bytes within `size` and kMaxPayloadSize. Nothing
// past either is ever read; a payload whose first zero byte is not within both
// is refused (nothing comes back), as is one with no bytes.
std::optional<std::string_view> payload_bytes(const void* data, std::size_t size);

}  // namespace orv::single_instance
