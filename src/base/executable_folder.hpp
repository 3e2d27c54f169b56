// Where the running program's executable is: the launcher loads the program's
// body from there, and the body its icons and web process extension.
#pragma once

#include <string>

namespace orv {

// The folder of the running executable, as UTF-8 without a trailing
// separator; empty when it cannot be found. One file per operating system.
std::string executable_folder();

}  // namespace orv
