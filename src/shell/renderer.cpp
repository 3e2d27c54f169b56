/*
 * Supplies the settings for software drawing, reads boolean flags, and keeps a process-wide list
 * of variable names behind one mutex.
 */
#include "shell/renderer.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace orv::shell {

namespace {

constexpr EnvironmentVariable kSoftwareRendering[] = {
    {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
};

struct OwnVariables {
    std::mutex lock;
    std::vector<std::string> names;
};

OwnVariables& own() {
    // Created on first use, which C++ makes safe between threads, so callers do not depend on the
    // order of static initialisation.
    static OwnVariables variables;
    return variables;
}

}  // namespace

bool environment_flag(const char* value) {
    if (!value) return false;
    std::string text(value);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text == "1" || text == "true" || text == "yes" || text == "y";
}

std::span<const EnvironmentVariable> software_rendering_environment() { return kSoftwareRendering; }

void remember_own_variable(std::string name) {
    OwnVariables& variables = own();
    const std::lock_guard<std::mutex> held(variables.lock);
    if (std::find(variables.names.begin(), variables.names.end(), name) == variables.names.end()) {
        variables.names.push_back(std::move(name));
    }
}

// Returns a copy made under the lock, so the caller can walk it while other threads add names.
std::vector<std::string> own_variables() {
    OwnVariables& variables = own();
    const std::lock_guard<std::mutex> held(variables.lock);
    return variables.names;
}

}  // namespace orv::shell
