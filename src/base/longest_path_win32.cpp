#include "base/longest_path.hpp"

#include "base/windows_win32.hpp"

namespace orv {

// Without a \\?\ prefix (which the engines do not use for downloads) a path
// is at most MAX_PATH units with its terminating zero.
std::size_t longest_path_units() { return MAX_PATH - 1; }

}  // namespace orv
