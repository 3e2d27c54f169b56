// A module that says which folder it was loaded from (module_folder_posix_test).
#include <string>

#include "base/executable_folder.hpp"

namespace {
const int kProbeObject = 0;
}

extern "C" __attribute__((visibility("default"))) void orv_probe_module_folder(std::string* out) {
    *out = orv::module_folder(&kProbeObject);
}
