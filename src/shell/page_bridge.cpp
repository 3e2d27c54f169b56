#include "shell/page_bridge.hpp"

#include <algorithm>

#include "shell/bridge_names.hpp"

namespace orv::shell {

CommandDirectory command_directory(const std::vector<Service>& services) {
    CommandDirectory directory;
    // Nothing streams data to pages in this shell, so the channel has no data
    // to give; its fetch command exists so that a fetch is answered as such.
    directory.add_service(std::string(kChannelService), {std::string(kChannelFetchCommandName)});
    for (const Service& service : services) {
        std::vector<std::string> commands;
        for (const auto& [name, handler] : service.commands) {
            if (handler) commands.push_back(name);
        }
        directory.add_service(service.name, std::move(commands));
    }
    return directory;
}

Result<std::string> run_page_command(Application& app, const std::vector<Service>& services,
                                     const Decision& decision, std::string_view args_json) {
    if (decision.kind != Decision::Kind::Dispatch) {
        // The shell has no application commands of its own.
        return fail("Command " + decision.command + " not found");
    }
    if (decision.service == kChannelService) {
        return fail("channel data not found");
    }
    const auto service = std::find_if(services.begin(), services.end(),
                                      [&](const Service& s) { return s.name == decision.service; });
    if (service == services.end()) return fail("plugin " + decision.service + " not found");
    const auto handler = service->commands.find(decision.command);
    if (handler == service->commands.end() || !handler->second) {
        return fail("Command " + decision.command + " not found");
    }
    return handler->second(app, args_json);
}

}  // namespace orv::shell
