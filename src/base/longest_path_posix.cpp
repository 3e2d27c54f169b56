/*
 * Takes the limit from PATH_MAX, which counts the terminating zero.
 */
#include "base/longest_path.hpp"

#include <climits>

namespace orv {

std::size_t longest_path_units() { return PATH_MAX - 1; }

}  // namespace orv
