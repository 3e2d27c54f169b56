// The error value that crosses component boundaries: a message meant for a
// person (it ends up on standard error on the fatal paths, or is dropped).
#pragma once

#include <string>

#include "base/expected.hpp"

namespace orv {

struct Error {
    std::string message;
};

template <class T = void>
using Result = expected<T, Error>;

inline unexpected<Error> fail(std::string message) { return unexpected<Error>(Error{std::move(message)}); }

}  // namespace orv
