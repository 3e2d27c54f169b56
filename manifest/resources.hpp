// The executable resources made from the manifest when the Windows program is
// built: application icon, version block and side-by-side manifest. Plain
// constants, so a resource script generator and the tests read the same values.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "manifest/identity.hpp"

namespace orv::manifest {

// Application icon: one icon group, 32 bits a pixel, every image stored as PNG.
inline constexpr std::uint16_t kIconGroupOrdinal = 32512;
// Square sizes of its images, in order; image ordinals are 1 to 9. Windows takes
// the image of the exact size it draws, else the next larger one scaled down
// (learn.microsoft.com/windows/apps/design/iconography/app-icon-construction):
// 20, 40 and 80 are the 16, 32 and 64 of 100 % at 125 % scaling (and the title
// bar's 20 and 40 at 125 and 250 %), which would otherwise be scaled.
inline constexpr std::array<std::uint16_t, 9> kIconImageSizes = {16, 20, 24, 32, 40, 48, 64, 80, 256};
inline constexpr std::uint16_t kIconBitsPerPixel = 32;

// Version resource, fixed part.
inline constexpr std::array<std::uint16_t, 4> kFileVersion = {1, 0, 0, 0};
inline constexpr std::array<std::uint16_t, 4> kProductVersion = {1, 0, 0, 0};
inline constexpr std::uint32_t kVersionFlagsMask = 0x3F;
inline constexpr std::uint32_t kVersionFlags = 0;
inline constexpr std::uint32_t kVersionOs = 0x40004;     // 32-bit Windows on NT
inline constexpr std::uint32_t kVersionFileType = 1;     // application

// Version resource, string table: language neutral, Unicode.
inline constexpr std::string_view kVersionStringTable = "000004b0";
inline constexpr std::uint16_t kVersionTranslationLanguage = 0x0000;
inline constexpr std::uint16_t kVersionTranslationCodePage = 0x04B0;

struct VersionString {
    std::string_view key;
    std::string_view value;
};
inline constexpr std::array<VersionString, 6> kVersionStrings = {{
    {"CompanyName", "orvanel"},
    {"FileDescription", kProductName},
    {"FileVersion", kVersionText},
    {"ProductName", kProductName},
    {"ProductVersion", kVersionText},
    {"LegalCopyright", "Copyright (C) orvanel"},
}};

// Side-by-side manifest: one dependency, on the version 6 common controls, for
// any processor and language; no DPI awareness and no execution level.
inline constexpr std::uint16_t kSideBySideManifestOrdinal = 1;
inline constexpr std::string_view kCommonControlsName = "Microsoft.Windows.Common-Controls";
inline constexpr std::string_view kCommonControlsVersion = "6.0.0.0";
inline constexpr std::string_view kSideBySideManifest =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*" />
    </dependentAssembly>
  </dependency>
</assembly>
)";

}  // namespace orv::manifest
