// Startup ids on Windows: there are none to put on a display. A later launch
// brings the running copy's window forward by handing on its own right to set
// the foreground window (AllowSetForegroundWindow, before its hand-off), and
// the shell's busy cursor ends by itself once the launch's process is idle.
#include "shell/backend.hpp"

namespace orv::shell::backend {

void use_startup_ids(Application::Impl&, const StartupIds&) {}

void complete_startup(Application::Impl&, const StartupIds&) {}

}  // namespace orv::shell::backend
