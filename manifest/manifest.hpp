// The application manifest: who the program is and how the window shell may let
// it behave. Every value is fixed at build time; it is built once at start-up,
// moved into the shell and never changed.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "manifest/identity.hpp"
#include "manifest/permissions.hpp"
#include "manifest/version.hpp"
#include "manifest/window_icon.hpp"
#include "shell/access_check.hpp"
#include "shell/asset_store.hpp"

namespace orv::manifest {

// The folder whose files become the embedded pages, relative to manifest/.
inline constexpr std::string_view kFrontendFolder = "../offline";
// Icon files, in order; the ".ico" becomes the executable's application icon.
inline constexpr std::array<std::string_view, 5> kIconFiles = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
};

struct Identity {
    std::string product_name;
    std::string version_text;
    SemanticVersion version;
    std::string identifier;
    std::vector<std::string> authors;
    std::string description;
    std::string build_name;
};

// How the installer provides the web engine's runtime on Windows.
struct WebViewInstallMode {
    enum class Kind { DownloadBootstrapper, FixedRuntime };
    Kind kind = Kind::DownloadBootstrapper;
    bool silent = true;
    std::optional<std::string> fixed_runtime_folder;  // FixedRuntime only
};

struct BundleSettings {
    std::string frontend_folder;
    std::vector<std::string> icon_files;
    WebViewInstallMode webview_install_mode;
};

// A window the shell would create by itself at start. The program declares none.
struct WindowDeclaration {
    std::string label;
};

struct TrayIconSettings {
    std::string icon_path;
};

// How page messages reach the shell: straight, or through an isolation frame.
enum class BridgeMode { Direct, Isolated };

struct SecuritySettings {
    std::optional<std::string> content_security_policy;
    std::optional<std::string> dev_content_security_policy;
    bool freeze_prototype = false;
    std::map<std::string, std::string> local_origin_headers;  // extra response headers
    std::vector<std::string> capabilities;                    // capability references
    BridgeMode bridge_mode = BridgeMode::Direct;
    bool local_file_protocol = false;
};

struct AppSettings {
    std::vector<WindowDeclaration> windows;
    std::optional<TrayIconSettings> tray_icon;
    std::optional<std::string> folder_override;  // per-user folders: the system's
    bool global_page_api = false;
    SecuritySettings security;
};

struct ApplicationManifest {
    Identity identity;
    BundleSettings bundle;
    AppSettings app;
    // Service name -> its settings as JSON text. Empty: every service keeps its defaults.
    std::map<std::string, std::string> service_settings;
    std::optional<RgbaImage> default_window_icon;
    shell::AssetStore assets;
    PermissionCatalogue permissions;
    shell::PermissionTables tables;  // both empty

    const std::string& app_identifier() const noexcept { return identity.identifier; }
    const SemanticVersion& version() const noexcept { return identity.version; }
    const std::string& product_name() const noexcept { return identity.product_name; }
};

// Builds the manifest from its constants around `assets`, with `icon` as the
// default window icon. Fails only when the version text does not parse.
Result<ApplicationManifest> make_manifest(shell::AssetStore assets, std::optional<RgbaImage> icon,
                                          std::string_view version_text = kVersionText);

// The start-up form: loads the executable's icon and builds the manifest. The
// built-in version always parses; were it not to, the error comes back, and
// start-up ends as for any failed context build (lib/run_application.cpp).
Result<ApplicationManifest> build_manifest(shell::AssetStore assets);

}  // namespace orv::manifest
