// The frame decoder takes any byte stream in pieces of any size, never holds
// more than the bound, and reads back exactly what encode_frame() wrote.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "single_instance/frame.hpp"

namespace {

using orv::single_instance::FrameDecoder;
using orv::single_instance::FrameError;

// A broken property is a crash, which is how libFuzzer records a finding.
void check(bool ok) {
    if (!ok) std::abort();
}

// Feeds `stream` in pieces whose sizes come from `sizes`, then ends the stream.
FrameDecoder::Step decode(std::string_view stream, std::string_view sizes) {
    FrameDecoder d;
    std::size_t i = 0;
    while (!stream.empty()) {
        const std::size_t n = sizes.empty() ? stream.size() : static_cast<std::uint8_t>(sizes[i++ % sizes.size()]) + 1;
        const FrameDecoder::Step step = d.feed(stream.substr(0, n));
        stream.remove_prefix(std::min(n, stream.size()));
        if (!std::holds_alternative<FrameDecoder::NeedMore>(step)) {
            if (stream.empty()) return step;
            return d.feed(stream);  // anything left over
        }
    }
    return d.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orv::single_instance;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first byte says where the chunk sizes end and the stream begins.
    const std::size_t split = input.empty() ? 0 : std::min<std::size_t>(static_cast<std::uint8_t>(input[0]) % 8, input.size() - 1);
    const std::string_view sizes = input.empty() ? input : input.substr(1, split);
    const std::string_view stream = input.empty() ? input : input.substr(1 + split);

    const FrameDecoder::Step step = decode(stream, sizes);
    if (const auto* complete = std::get_if<FrameDecoder::Complete>(&step)) {
        check(complete->payload.size() <= kMaxPayloadSize);
        // Only an exact frame is accepted: it re-encodes to the same bytes.
        const auto again = encode_frame(complete->payload);
        check(again.has_value() && *again == stream);
    } else {
        check(std::holds_alternative<FrameError>(step));
    }

    // Round trip: the stream taken as a payload.
    const auto frame = encode_frame(stream);
    if (stream.size() > kMaxPayloadSize) {
        check(!frame.has_value() && frame.error() == FrameError::TooLong);
        return 0;
    }
    check(frame.has_value());
    const FrameDecoder::Step back = decode(*frame, sizes);
    const auto* complete = std::get_if<FrameDecoder::Complete>(&back);
    check(complete != nullptr && complete->payload == stream);
    return 0;
}
