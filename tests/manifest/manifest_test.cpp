/*
 * Pins the values compiled into the application manifest, the permission catalogue and the Windows
 * executable's resources. The manifest tests build through make_manifest, mostly by way of
 * built(), and compare the result with literal values. The catalogue tests check the two services
 * permission by permission, then add their counts to the table of built-in entries to reach one
 * grand total. The resource tests hold the separately stored version numbers and strings against
 * the version text, so a version bump that misses one of them shows up here.
 */
#include "manifest/manifest.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "manifest/identity.hpp"
#include "manifest/resources.hpp"

namespace orv::manifest {
namespace {

using Strings = std::vector<std::string>;

// Builds with an empty asset store, no icon and the default version text, so what the tests read
// comes from the built-in constants. The manifest is moved out of the result and belongs to the
// caller.
ApplicationManifest built() {
    auto manifest = make_manifest(shell::AssetStore{}, std::nullopt);
    EXPECT_TRUE(manifest.has_value());
    return std::move(*manifest);
}

TEST(Manifest, IdentityIsTheProgramsOwn) {
    const auto manifest = built();
    // Three spellings live side by side and are not interchangeable: "Orvanel" is the product
    // name, "Orvan" the description and "orvan" the build name.
    EXPECT_EQ(manifest.product_name(), "Orvanel");
    EXPECT_EQ(manifest.identity.version_text, "1.0.0");
    EXPECT_EQ(manifest.version(), (SemanticVersion{1, 0, 0, {}, {}}));
    EXPECT_EQ(manifest.app_identifier(), kAppId);
    EXPECT_TRUE(manifest.app_identifier().ends_with(".desktop"));
    EXPECT_TRUE(manifest.identity.authors.empty());
    EXPECT_EQ(manifest.identity.description, "Orvan");
    EXPECT_EQ(manifest.identity.build_name, "orvan");
}

TEST(Manifest, AnUnparsableVersionFailsTheBuild) {
    // "1.0" has two numbers where a semantic version needs three, so it does not parse and no
    // manifest is returned.
    const auto manifest = make_manifest(shell::AssetStore{}, std::nullopt, "1.0");
    ASSERT_FALSE(manifest.has_value());
    EXPECT_EQ(manifest.error().message, "invalid application version");
}

TEST(Manifest, BundleSettings) {
    const auto manifest = built();
    EXPECT_EQ(manifest.bundle.frontend_folder, "../offline");
    // Compared as a sequence: reordering the icons fails the test just as dropping one does.
    EXPECT_EQ(manifest.bundle.icon_files, (Strings{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                  "icons/icon.icns", "icons/icon.ico"}));
    const auto& install = manifest.bundle.webview_install_mode;
    EXPECT_EQ(install.kind, WebViewInstallMode::Kind::DownloadBootstrapper);
    EXPECT_TRUE(install.silent);
    EXPECT_FALSE(install.fixed_runtime_folder.has_value());
}

TEST(Manifest, DeclaresNothingThatActsByItself) {
    const auto manifest = built();
    EXPECT_TRUE(manifest.app.windows.empty());
    EXPECT_FALSE(manifest.app.tray_icon.has_value());
    EXPECT_FALSE(manifest.app.folder_override.has_value());
    EXPECT_FALSE(manifest.app.global_page_api);
    EXPECT_TRUE(manifest.service_settings.empty());
}

TEST(Manifest, SecuritySettings) {
    // Binding the reference to a member of the temporary keeps the whole manifest alive until the
    // test ends. That works for plain member access; going through a function that returns a
    // reference would leave it dangling.
    const auto& security = built().app.security;
    EXPECT_FALSE(security.content_security_policy.has_value());
    EXPECT_FALSE(security.dev_content_security_policy.has_value());
    EXPECT_FALSE(security.freeze_prototype);
    EXPECT_TRUE(security.local_origin_headers.empty());
    EXPECT_TRUE(security.capabilities.empty());
    EXPECT_EQ(security.bridge_mode, BridgeMode::Direct);
    EXPECT_FALSE(security.local_file_protocol);
}

TEST(Manifest, PermissionTablesAreEmpty) {
    const auto manifest = built();
    EXPECT_TRUE(manifest.tables.allowed.empty());
    EXPECT_TRUE(manifest.tables.denied.empty());
}

TEST(Manifest, CarriesTheIconAndAssetsItIsGiven) {
    // Static storage lets the bytes outlive the entry and the manifest, whether or not they are
    // copied on the way.
    static constexpr std::uint8_t kStream[] = {1, 2, 3};
    const shell::AssetEntry entry{"/index.html", kStream};
    // One pixel by one takes four bytes, one per RGBA channel.
    const RgbaImage icon{1, 1, {1, 2, 3, 4}};
    auto manifest = make_manifest(shell::AssetStore{entry}, icon);
    ASSERT_TRUE(manifest.has_value());
    ASSERT_TRUE(manifest->default_window_icon.has_value());
    EXPECT_EQ(*manifest->default_window_icon, icon);
    ASSERT_EQ(manifest->assets.list().size(), 1u);
    EXPECT_EQ(manifest->assets.list()[0].key, "/index.html");
    // With no icon given the field stays empty; no blank image takes its place.
    EXPECT_FALSE(built().default_window_icon.has_value());
}

TEST(Manifest, BuildManifestUsesTheBuiltInConstants) {
    const auto manifest = build_manifest(shell::AssetStore{});
    ASSERT_TRUE(manifest.has_value()) << manifest.error().message;
    EXPECT_EQ(manifest->product_name(), "Orvanel");
    EXPECT_EQ(manifest->version().major, 1u);
}

// --- permission catalogue ---------------------------------------------------

Strings identifiers(const ServicePermissions& service) {
    // Keeps the order of the service's list, so comparing the result also pins that order.
    Strings out;
    for (const auto& p : service.permissions) out.push_back(p.identifier);
    return out;
}

TEST(PermissionCatalogue, HasTheCoreEntryAndTheProgramsTwoServices) {
    const auto catalogue = build_permission_catalogue();
    Strings names;
    for (const auto& [name, entry] : catalogue) names.push_back(name);
    EXPECT_EQ(names, (Strings{"core", "opener", "window-state"}));
}

TEST(PermissionCatalogue, CoreDefaultSetListsTheBuiltInDefaultsInOrder) {
    const auto catalogue = build_permission_catalogue();
    const auto& core = catalogue.at("core");
    // The core entry has no permissions of its own; its default set refers to the built-in entries
    // by name.
    EXPECT_TRUE(core.permissions.empty());
    ASSERT_TRUE(core.default_set.has_value());
    EXPECT_EQ(core.default_set->identifier, "default");
    EXPECT_EQ(core.default_set->permissions,
              (Strings{"core:path", "core:event", "core:window", "core:webview", "core:app", "core:image",
                       "core:resources", "core:menu", "core:tray"}));
}

// One service and what the catalogue must hold for it. The permissions are the complete list in
// catalogue order, allows before denies, and the default set is a subset of them.
struct ServiceCase {
    const char* service;
    Strings commands;
    Strings permissions;
    Strings default_set;
};

class ServiceCatalogue : public testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceCatalogue, HasOneAllowAndOneDenyPerCommandAndItsDefaultSet) {
    const auto& param = GetParam();
    const auto catalogue = build_permission_catalogue();
    const auto& service = catalogue.at(param.service);
    EXPECT_EQ(identifiers(service), param.permissions);
    ASSERT_TRUE(service.default_set.has_value());
    EXPECT_EQ(service.default_set->identifier, "default");
    EXPECT_EQ(service.default_set->permissions, param.default_set);
    // Guards against a default set naming a permission that the service does not define.
    for (const auto& id : service.default_set->permissions) EXPECT_NE(service.find(id), nullptr) << id;

    for (const auto& command : param.commands) {
        // The identifiers are derived from the command, so "open_url" must be found as
        // "allow-open-url" and "deny-open-url".
        const Permission* allow = service.find(allow_identifier(command));
        const Permission* deny = service.find(deny_identifier(command));
        ASSERT_NE(allow, nullptr) << command;
        ASSERT_NE(deny, nullptr) << command;
        EXPECT_EQ(allow->allowed_commands, Strings{command});
        EXPECT_TRUE(allow->denied_commands.empty());
        EXPECT_EQ(deny->denied_commands, Strings{command});
        EXPECT_TRUE(deny->allowed_commands.empty());
        EXPECT_FALSE(allow->platforms.has_value());
    }
}

// The opener has three commands but seven permissions: three allows, three denies and
// "allow-default-urls", which belongs to no command. Its default set leaves out "allow-open-path".
// The name function returns "window_state" because GoogleTest accepts just letters, digits and
// underscores in a parameter's name, so the hyphen cannot stay.
INSTANTIATE_TEST_SUITE_P(
    Services, ServiceCatalogue,
    testing::Values(
        ServiceCase{"opener",
                    {"open_url", "open_path", "reveal_item_in_dir"},
                    {"allow-open-url", "allow-open-path", "allow-reveal-item-in-dir", "allow-default-urls",
                     "deny-open-url", "deny-open-path", "deny-reveal-item-in-dir"},
                    {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
        ServiceCase{"window-state",
                    {"filename", "restore_state", "save_window_state"},
                    {"allow-filename", "allow-restore-state", "allow-save-window-state", "deny-filename",
                     "deny-restore-state", "deny-save-window-state"},
                    {"allow-filename", "allow-restore-state", "allow-save-window-state"}}),
    [](const auto& info) { return info.param.service == std::string("opener") ? "opener" : "window_state"; });

TEST(PermissionCatalogue, DefaultUrlsAllowsNoCommandAndScopesFourUrlPatterns) {
    const auto catalogue = build_permission_catalogue();
    const Permission* urls = catalogue.at("opener").find("allow-default-urls");
    ASSERT_NE(urls, nullptr);
    EXPECT_TRUE(urls->allowed_commands.empty());
    EXPECT_TRUE(urls->denied_commands.empty());
    EXPECT_TRUE(urls->denied_scope.empty());
    std::vector<ScopeEntry> expected;
    for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
        // Each pattern is a scope entry of its own with the single key "url", not four patterns
        // inside one entry.
        expected.push_back(ScopeEntry{{{"url", pattern}}});
    }
    EXPECT_EQ(urls->allowed_scope, expected);
}

TEST(PermissionCatalogue, IdentifiersWriteUnderscoresAsHyphens) {
    EXPECT_EQ(allow_identifier("reveal_item_in_dir"), "allow-reveal-item-in-dir");
    EXPECT_EQ(deny_identifier("save_window_state"), "deny-save-window-state");
    EXPECT_EQ(allow_identifier("filename"), "allow-filename");
}

TEST(PermissionCatalogue, CountsAddUpToTheWholeCatalogue) {
    // The two services bring 7 + 6 = 13 permissions and core brings none, so the built-in table
    // must supply 330. At one allow and one deny per command, that is 165 commands. Adding a
    // command anywhere moves the total by two.
    const auto catalogue = build_permission_catalogue();
    std::size_t total = 0;
    for (const auto& entry : kBuiltinCatalogueEntries) {
        EXPECT_EQ(entry.permissions, 2 * entry.commands) << entry.name;
        EXPECT_LE(entry.default_permissions, entry.commands) << entry.name;
        total += entry.permissions;
    }
    for (const auto& [name, service] : catalogue) total += service.permissions.size();
    EXPECT_EQ(total, 343u);
    // Every built-in entry is named in the core default set, and the other way round.
    const auto& core_set = catalogue.at("core").default_set->permissions;
    // Equal sizes, together with finding each entry in the set, make the two lists match in both
    // directions, as long as no entry name repeats.
    EXPECT_EQ(core_set.size(), kBuiltinCatalogueEntries.size());
    for (const auto& entry : kBuiltinCatalogueEntries) {
        EXPECT_NE(std::find(core_set.begin(), core_set.end(), entry.name), core_set.end()) << entry.name;
    }
}

// --- executable resources --------------------------------------------------

TEST(ExecutableResources, AgreeWithTheIdentity) {
    const auto version = parse_version(kVersionText);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(kFileVersion[0], version->major);
    EXPECT_EQ(kFileVersion[1], version->minor);
    EXPECT_EQ(kFileVersion[2], version->patch);
    // A Windows file version has four numbers and a semantic version three, so the last has no
    // counterpart and stays 0.
    EXPECT_EQ(kFileVersion[3], 0);
    EXPECT_EQ(kProductVersion, kFileVersion);

    const auto value_of = [](std::string_view key) {
        for (const auto& entry : kVersionStrings) {
            if (entry.key == key) return entry.value;
        }
        // A visible marker tells an absent key from an empty value. It is spelled as a string_view
        // because a lambda's return statements must all deduce the same type.
        return std::string_view{"<missing>"};
    };
    EXPECT_EQ(value_of("CompanyName"), "orvanel");
    EXPECT_EQ(value_of("FileDescription"), "Orvanel");
    EXPECT_EQ(value_of("FileVersion"), "1.0.0");
    EXPECT_EQ(value_of("ProductName"), "Orvanel");
    EXPECT_EQ(value_of("ProductVersion"), "1.0.0");
    // Checks that the key is present and leaves its text open.
    EXPECT_NE(value_of("LegalCopyright"), "<missing>");
}

TEST(ExecutableResources, IconGroupAndSideBySideManifest) {
    EXPECT_EQ(kIconGroupOrdinal, 32512);
    EXPECT_EQ(kIconImageSizes, (std::array<std::uint16_t, 9>{16, 20, 24, 32, 40, 48, 64, 80, 256}));
    EXPECT_NE(kSideBySideManifest.find(kCommonControlsName), std::string_view::npos);
    // The quotes are part of the search text, so the whole attribute value must match; a longer
    // version that merely starts the same way does not count.
    EXPECT_NE(kSideBySideManifest.find("version=\"" + std::string(kCommonControlsVersion) + "\""),
              std::string_view::npos);
    EXPECT_NE(kSideBySideManifest.find("processorArchitecture=\"*\""), std::string_view::npos);
    EXPECT_NE(kSideBySideManifest.find("language=\"*\""), std::string_view::npos);
    // The search is for a substring, so this rules out "dpiAwareness" as well as "dpiAware". The
    // manifest must stay silent on both DPI and execution level.
    EXPECT_EQ(kSideBySideManifest.find("dpiAware"), std::string_view::npos);
    EXPECT_EQ(kSideBySideManifest.find("requestedExecutionLevel"), std::string_view::npos);
}

}  // namespace
}  // namespace orv::manifest
