#include "lib/run_application.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "desktop/opener_service.hpp"
#include "desktop/window_state_service.hpp"
#include "lib/main_window.hpp"
#include "lib/start_address.hpp"
#include "lib/worker_thread.hpp"
#include "manifest/identity.hpp"
#include "manifest/manifest.hpp"
#include "shell/app.hpp"
#include "single_instance/service.hpp"

namespace orv::lib {

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

}  // namespace

int run_application(std::string_view orvan_url, OrvHandover& handover) {
    // The place as the running copy is taken first, by its service: every
    // way out from here on releases it (lock and hand-off socket) as the
    // builder or the application goes.
    shell::Builder builder;
    builder.add_service(single_instance::make_service(handover, bring_main_window_forward));

    // A build with a broken origin cannot do anything useful.
    auto addresses = start_addresses(orvan_url);
    if (!addresses) {
        std::fprintf(stderr, "%s\n", addresses.error().message.c_str());
        return 1;
    }
    const std::string app_id(manifest::kAppId);

    builder.add_service(desktop::make_window_state_service(app_id))
        .add_service(desktop::make_opener_service())
        .setup([addresses = std::move(*addresses)](shell::Application& app) {
            return open_main_window(app, addresses);
        });

    // The manifest is built on a thread of its own with a generous stack; the
    // asset store moves there and comes back inside the manifest.
    std::optional<Result<manifest::ApplicationManifest>> manifest;
    auto built = run_on_thread("orvan-context", kContextStackBytes,
                               [&manifest, assets = shell::embedded_assets()]() mutable {
                                   manifest.emplace(manifest::build_manifest(std::move(assets)));
                               });
    if (!built) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", built.error().message.c_str());
        return 1;
    }
    if (*built != ThreadOutcome::Finished || !manifest || !*manifest) {
        std::string line = "the generated application context failed during its creation";
        if (manifest && !*manifest) line += ": " + manifest->error().message;
        std::fprintf(stderr, "%s\n", line.c_str());
        return kContextFailureStatus;
    }

    shell::AppContext context;
    manifest::ApplicationManifest& built_manifest = **manifest;
    context.identifier = built_manifest.app_identifier();
    context.name = built_manifest.product_name();
    context.tables = std::move(built_manifest.tables);
    context.assets = std::move(built_manifest.assets);

    auto app = std::move(builder).build(std::move(context));
    if (!app) {
        std::fprintf(stderr, "error while running Orvanel: %s\n", app.error().message.c_str());
        return 1;
    }
    return (*app)->run();
}

}  // namespace orv::lib
