/*
 * Takes in the builder's parts, giving the access check and the stored bridge text the same fresh
 * key, then runs the init hooks of the services it stored.
 */
#include "shell/application_state.hpp"

#include <utility>

#include "shell/bridge_key.hpp"
#include "shell/page_bridge.hpp"

namespace orv::shell {

Result<> ApplicationState::take(std::vector<Service> built_services, SetupHook hook, AppContext built_context) {
    auto key = BridgeKey::generate();
    if (!key) return fail("cannot make the page bridge key: " + key.error().message);
    bridge_key = key->text();
    // The directory reads the services, so this must come before they are moved below; `context`
    // is then kept with its tables already moved out.
    access = std::make_unique<AccessControl>(std::move(built_context.tables), command_directory(built_services),
                                             std::move(*key),
                                             AccessControl::Options{built_context.app_has_permission_list, {}, {}});
    services = std::move(built_services);
    setup = std::move(hook);
    context = std::move(built_context);
    return {};
}

Result<> ApplicationState::init_services(Application& app) {
    for (Service& service : services) {
        if (!service.init) continue;
        // Services ahead of the failing one stay initialised; later ones are not reached.
        if (auto ok = service.init(app); !ok) return fail(std::move(ok.error().message));
    }
    return {};
}

}  // namespace orv::shell
