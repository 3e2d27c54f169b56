// Where the running program's files are: the launcher loads the program's body
// from its library folder, and the body its web process extension from the
// folder it was itself loaded from.
#pragma once

#include <string>

namespace orv {

// The folder of the running executable, as UTF-8 without a trailing
// separator; empty when it cannot be found. One file per operating system.
std::string executable_folder();

// The folder of the loaded module - the executable itself or a shared library
// (DLL) - that holds `address` (a function or object of that module), in the
// same form; empty when it cannot be found.
std::string module_folder(const void* address);

}  // namespace orv
