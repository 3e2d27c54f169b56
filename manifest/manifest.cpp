/*
 * Copies the built-in constants into a manifest that owns its strings, then moves in the assets
 * and the icon. The version text is parsed first, so a bad one returns its error before a manifest
 * is begun.
 */
#include "manifest/manifest.hpp"

#include "manifest/identity.hpp"

namespace orv::manifest {

namespace {

BundleSettings bundle_settings() {
    return {std::string(kFrontendFolder), {kIconFiles.begin(), kIconFiles.end()}, WebViewInstallMode{}};
}

}  // namespace

Result<ApplicationManifest> make_manifest(shell::AssetStore assets, std::optional<RgbaImage> icon,
                                          std::string_view version_text) {
    auto version = parse_version(version_text);
    if (!version) return unexpected(version.error());

    ApplicationManifest manifest;
    // The text and its parsed form come from one argument, so the two always agree. The empty
    // braces leave the author list empty.
    manifest.identity = Identity{std::string(kProductName), std::string(version_text), std::move(*version),
                                 std::string(kAppId),       {},
                                 std::string(kDescription), std::string(kBuildName)};
    manifest.bundle = bundle_settings();
    manifest.default_window_icon = std::move(icon);
    manifest.assets = std::move(assets);
    manifest.permissions = build_permission_catalogue();
    return manifest;
}

Result<ApplicationManifest> build_manifest(shell::AssetStore assets) {
    return make_manifest(std::move(assets), load_default_window_icon());
}

}  // namespace orv::manifest
