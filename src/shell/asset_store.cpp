#include "shell/asset_store.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace orv::shell {
namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* s) const noexcept { BrotliDecoderDestroyInstance(s); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
    Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;

    std::vector<std::uint8_t> out;
    const std::uint8_t* next_in = stream.data();
    std::size_t available_in = stream.size();
    for (;;) {
        std::size_t available_out = 0;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, nullptr, nullptr);
        // The decoder keeps its own output buffer; move whatever it holds.
        const std::size_t before = out.size();
        while (BrotliDecoderHasMoreOutput(decoder.get())) {
            std::size_t size = 0;
            const std::uint8_t* chunk = BrotliDecoderTakeOutput(decoder.get(), &size);
            out.insert(out.end(), chunk, chunk + size);
        }
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes after the end of the stream mean the entry is not one
                // stream: refuse it rather than serve a guess.
                if (available_in != 0) return std::nullopt;
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                // Asking for room while handing out nothing would never end.
                if (out.size() == before) return std::nullopt;
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // all input given: truncated
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return std::nullopt;
        }
    }
}

std::optional<std::vector<std::uint8_t>> AssetStore::get(std::string_view key) const {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [key](const AssetEntry& e) { return e.key == key; });
    if (it == entries_.end()) return std::nullopt;
    return brotli_decompress(it->compressed);
}

std::vector<CspHash> AssetStore::csp_hashes(std::string_view) const { return {}; }

}  // namespace orv::shell
