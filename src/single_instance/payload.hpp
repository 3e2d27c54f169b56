// The hand-off payload a later launch sends to the running copy: its working
// directory and its arguments as one UTF-8 text, "|" between the pieces, ended
// by one zero byte. Nothing is quoted: a "|" inside a piece travels unchanged
// and splits it on the way in, which the receiver tolerates since it ignores
// what it is given.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::single_instance {

struct HandOff {
    std::string working_directory;
    std::vector<std::string> arguments;
    friend bool operator==(const HandOff&, const HandOff&) = default;
};

// working_directory + "|" + the arguments joined with "|" + one zero byte; a
// launch always has at least its program name. With no arguments at all there
// is no "|", so that parse_payload() gives back exactly what was built.
std::string build_payload(std::string_view working_directory, std::span<const std::string> arguments);

// `payload` (as build_payload() makes it) cut to at most `max_size` bytes when
// it is longer: its text is shortened to whole UTF-8 characters and still
// ends with the zero byte. The running copy ignores what it is given, so a
// long command line is shortened rather than not sent. `max_size` is at least 1.
std::string cut_payload(std::string payload, std::size_t max_size);

// The bytes up to the first zero byte (all of them when there is none), decoded
// as UTF-8 with U+FFFD for each ill-formed sequence, split at every "|" with
// empty pieces kept: the first piece is the working directory, the rest are the
// arguments (none when the text has no "|").
HandOff parse_payload(std::string_view bytes);

}  // namespace orv::single_instance
