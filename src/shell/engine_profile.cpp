/*
 * Puts the failed folder, the system's trimmed reason and its code into one error message.
 */
#include "shell/engine_profile.hpp"

namespace orv::shell {

Error profile_folder_failure(std::string_view folder, std::string_view reason, int code) {
    // Strips one character a turn, so "Denied.\r\n" becomes "Denied"; a reason made only of these
    // characters ends empty and gets the fallback wording.
    while (!reason.empty()) {
        const char last = reason.back();
        if (last != '\r' && last != '\n' && last != ' ' && last != '\t' && last != '.') break;
        reason.remove_suffix(1);
    }
    std::string message = "could not create the folder ";
    message.append(folder).append(": ");
    if (reason.empty()) {
        message += "the system gave no reason";
    } else {
        message.append(reason);
    }
    message += " (os error " + std::to_string(code) + ")";
    return Error{std::move(message)};
}

}  // namespace orv::shell
