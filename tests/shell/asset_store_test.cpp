/*
 * Checks that an asset store hands back the decompressed content of a key, and an empty optional
 * for an unknown key or a stream that does not decode as a whole. Part of the tests read the store
 * built into the program and compare it with the start page's text and source file. The others
 * build stores from streams made by stored_brotli, which drives BitWriter. A store only views the
 * compressed bytes, so each test keeps its buffers alive for as long as its store.
 */
#include "shell/asset_store.hpp"

#include <gtest/gtest.h>

#include "start_page.hpp"

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace orv::shell {
namespace {

using testing::Bytes;
using testing::bytes_of;
using testing::kStartPage;


// Writes a valid Brotli stream made only of uncompressed meta-blocks, enough to
// give the decoder content of any size without an encoder.
class BitWriter {
public:
    void bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            // bit_ is the next free position in the last byte; 0 means no byte is open, so one is
            // added first. Bits go in lowest first, the order Brotli reads them.
            if (bit_ == 0) out_.push_back(0);
            out_.back() = static_cast<std::uint8_t>(out_.back() | (((value >> i) & 1u) << bit_));
            bit_ = (bit_ + 1) % 8;
        }
    }
    void raw(std::string_view data) {
        bit_ = 0;  // raw bytes start on a byte boundary; padding bits stay zero
        out_.insert(out_.end(), data.begin(), data.end());
    }
    Bytes take() { return std::move(out_); }

private:
    Bytes out_;
    int bit_ = 0;
};

// "alpha" becomes 0B 02 80, the five letters, then 03. Empty input skips the loop and gives the
// single byte 3B.
Bytes stored_brotli(std::string_view data) {
    BitWriter w;
    w.bits(1, 1);  // window: 22 bits
    w.bits(5, 3);
    constexpr std::size_t kBlock = 1u << 16;  // MLEN - 1 fits in four nibbles
    for (std::size_t at = 0; at < data.size(); at += kBlock) {
        const std::string_view block = data.substr(at, kBlock);
        w.bits(0, 1);                                           // ISLAST
        w.bits(0, 2);                                           // four nibbles of MLEN
        // The loop runs only while data is left, so a block is never empty and the subtraction
        // cannot wrap; a full block stores 65535.
        w.bits(static_cast<std::uint32_t>(block.size() - 1), 16);  // MLEN - 1
        w.bits(1, 1);                                           // ISUNCOMPRESSED
        w.raw(block);
    }
    // Brotli allows the uncompressed flag only in a meta-block that is not the last, so an empty
    // last one has to end the stream.
    w.bits(1, 1);  // ISLAST
    w.bits(1, 1);  // ISLASTEMPTY
    return w.take();
}

std::string read_file(const std::string& path) {
    // Binary mode keeps CR LF as stored, where text mode on Windows would turn it into LF. A file
    // that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(EmbeddedAssets, HoldOnlyTheStartPage) {
    const AssetStore store = embedded_assets();
    // An assertion, not an expectation, because the lines below index the first entry.
    ASSERT_EQ(store.list().size(), 1u);
    EXPECT_EQ(store.list()[0].key, "/index.html");
    EXPECT_FALSE(store.list()[0].compressed.empty());
}

TEST(EmbeddedAssets, StartPageDecompressesToTheFourLines) {
    const auto page = embedded_assets().get("/index.html");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(*page, bytes_of(kStartPage));
}

TEST(EmbeddedAssets, SourcePageIsTheFourLinesWithCrLf) {
    // Guards the checkout: a rewrite of the line ends would change the page.
    EXPECT_EQ(read_file(std::string(ORV_SOURCE_DIR) + "/offline/index.html"), kStartPage);
}

TEST(EmbeddedAssets, StoredBytesAreCompressedNotThePageItself) {
    const auto stored = embedded_assets().list()[0].compressed;
    EXPECT_NE(Bytes(stored.begin(), stored.end()), bytes_of(kStartPage));
}

TEST(AssetStore, GetFindsOnlyExactKeys) {
    const Bytes a = stored_brotli("alpha");
    const Bytes b = stored_brotli("beta");
    const AssetStore store{{"/a.txt", a}, {"/dir/b.txt", b}};

    EXPECT_EQ(store.get("/a.txt"), bytes_of("alpha"));
    EXPECT_EQ(store.get("/dir/b.txt"), bytes_of("beta"));
    // Near misses: no leading slash, other case, trailing slash, a bare directory, a file name
    // without its directory.
    for (std::string_view missing : {"a.txt", "/A.txt", "/a.txt/", "/dir", "/b.txt", "", "/"}) {
        EXPECT_FALSE(store.get(missing).has_value()) << missing;
    }
}

TEST(AssetStore, EmptyStoreHasNothing) {
    const AssetStore store;
    EXPECT_TRUE(store.list().empty());
    EXPECT_FALSE(store.get("/index.html").has_value());
}

TEST(AssetStore, ListKeepsEntriesAndTheirStoredBytes) {
    const Bytes a = stored_brotli("one");
    const Bytes b = {0xDE, 0xAD};
    const AssetStore store{{"/one", a}, {"/two", b}};
    ASSERT_EQ(store.list().size(), 2u);
    EXPECT_EQ(store.list()[0].key, "/one");
    // Equal pointers, not just equal bytes: the store must refer to the caller's buffer without
    // copying it.
    EXPECT_EQ(store.list()[0].compressed.data(), a.data());
    EXPECT_EQ(store.list()[1].key, "/two");
    EXPECT_EQ(store.list()[1].compressed.size(), 2u);
}

TEST(AssetStore, DecompressesContentOfManySizes) {
    // The sizes sit around the 65536-byte block: none, part of one, exactly one, one plus a single
    // byte, and five blocks for 300000.
    for (std::size_t size : {0u, 1u, 100u, 65536u, 65537u, 300000u}) {
        std::string content(size, '\0');
        // The pattern repeats every 251 bytes, which does not divide 65536, so a block that is
        // lost, repeated or swapped shows up as different content.
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + 7) % 251);
        const Bytes stream = stored_brotli(content);
        const AssetStore store{{"/blob", stream}};
        const auto got = store.get("/blob");
        ASSERT_TRUE(got.has_value()) << size;
        EXPECT_EQ(*got, bytes_of(content)) << size;
    }
}

TEST(AssetStore, StreamsThatDoNotDecompressGiveNothing) {
    const auto page = embedded_assets().list()[0].compressed;
    Bytes trailing(page.begin(), page.end());
    // The page's stream is complete before this byte, so a decoder that stops at the stream's end
    // without checking for leftover input would wrongly accept it.
    trailing.push_back(0x00);

    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty", {}},
        {"garbage", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"plain text", bytes_of("<!doctype html>")},
        {"stream followed by another byte", trailing},
    };
    for (const auto& [name, stream] : cases) {
        const AssetStore store{{"/index.html", stream}};
        EXPECT_FALSE(store.get("/index.html").has_value()) << name;
    }
}

TEST(AssetStore, EveryTruncationOfTheStartPageIsRefused) {
    const auto page = embedded_assets().list()[0].compressed;
    // Starts at the empty prefix and stops one byte short of the whole stream, which is valid and
    // would decompress.
    for (std::size_t n = 0; n < page.size(); ++n) {
        const AssetStore store{{"/index.html", page.first(n)}};
        EXPECT_FALSE(store.get("/index.html").has_value()) << "first " << n << " bytes";
    }
}

TEST(AssetStore, CarriesNoContentSecurityHashes) {
    const AssetStore store = embedded_assets();
    // The answer is empty for a key that is present, one that is absent and the empty key alike.
    for (std::string_view key : {"/index.html", "/other.html", ""}) {
        EXPECT_TRUE(store.csp_hashes(key).empty()) << key;
    }
}

}  // namespace
}  // namespace orv::shell
