// The pages compiled into the program: a fixed map from asset key ("/index.html")
// to a raw Brotli stream. Pages are decompressed on every read; nothing is cached,
// since the one page is under a hundred bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::shell {

// One stored page. The key always begins with "/" and has "/" between path
// segments. Neither the key nor the bytes are copied: they must outlive every
// store that holds the entry (the program's own are static constants).
struct AssetEntry {
    std::string_view key;
    std::span<const std::uint8_t> compressed;
};

// A hash for a content security policy, as it would appear in a "script-src"
// or "style-src" directive.
struct CspHash {
    enum class Kind : std::uint8_t { Script, Style };
    Kind kind;
    std::string value;
};

class AssetStore {
public:
    AssetStore() = default;
    explicit AssetStore(std::span<const AssetEntry> entries) : entries_(entries.begin(), entries.end()) {}
    AssetStore(std::initializer_list<AssetEntry> entries) : entries_(entries) {}

    // The decompressed bytes of the entry under `key`; nothing when the key is
    // absent or its stream does not decompress to its end.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

    // Every entry with its stored (compressed) bytes, in the order given.
    std::span<const AssetEntry> list() const noexcept { return entries_; }

    // The hashes for every page followed by those for `key`. The program sets no
    // content security policy, so the store carries no hashes and this is empty.
    std::vector<CspHash> csp_hashes(std::string_view key) const;

private:
    std::vector<AssetEntry> entries_;
};

// Decompresses one complete raw Brotli stream; nothing when the bytes are not
// exactly one valid stream (truncated, corrupt, or followed by more bytes).
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

// The program's store, generated at build time from the offline/ folder
// (cmake/Embed.cmake): one entry, "/index.html", the start page.
AssetStore embedded_assets();

}  // namespace orv::shell
