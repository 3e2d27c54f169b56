/*
 * Builds a hand-off frame in one go and takes one apart piece by piece. The decoder moves from
 * header to payload to done, or to failed from any of these, and keeps its state between calls, so
 * a frame may be split anywhere. Encoder and decoder share the size limit and the tag.
 */
#include "single_instance/frame.hpp"

#include <algorithm>

namespace orv::single_instance {
namespace {

void append_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Starts from the last, most significant byte: 2C 01 00 00 (hex) gives 300. The unsigned cast
// keeps a byte above 7F from being sign-extended over the rest.
std::uint64_t read_le(std::string_view in) {
    std::uint64_t value = 0;
    for (std::size_t i = in.size(); i-- > 0;) value = (value << 8) | static_cast<std::uint8_t>(in[i]);
    return value;
}

}  // namespace

std::string_view describe(FrameError e) noexcept {
    switch (e) {
        case FrameError::ShortFrame: return "hand-off frame ended early";
        case FrameError::TooLong: return "hand-off payload too long";
        case FrameError::WrongTag: return "not a hand-off frame";
        case FrameError::TrailingData: return "bytes after the hand-off frame";
    }
    return "hand-off frame error";
}

expected<std::string, FrameError> encode_frame(std::string_view payload) {
    if (payload.size() > kMaxPayloadSize) return unexpected(FrameError::TooLong);
    std::string frame;
    frame.reserve(kFrameHeaderSize + payload.size());
    append_le(frame, kHandOffTag, 8);
    append_le(frame, payload.size(), 4);
    frame.append(payload);
    return frame;
}

FrameDecoder::Step FrameDecoder::fail(FrameError e) {
    state_ = State::Failed;
    error_ = e;
    header_.clear();
    payload_.clear();
    return e;
}

// Moves header bytes out of `bytes`; checks the tag and the length as soon as
// each is whole.
FrameDecoder::Step FrameDecoder::take_header_bytes(std::string_view& bytes) {
    // Takes only what the header still lacks: with 5 bytes held and 10 arriving, 7 are taken and 3
    // stay for the payload.
    const std::size_t n = std::min(bytes.size(), kFrameHeaderSize - header_.size());
    header_.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    if (header_.size() >= 8 && read_le(std::string_view(header_).substr(0, 8)) != kHandOffTag) {
        return fail(FrameError::WrongTag);
    }
    if (header_.size() < kFrameHeaderSize) return NeedMore{};
    expected_length_ = static_cast<std::size_t>(read_le(std::string_view(header_).substr(8, 4)));
    // Checked before reserving, so that a length claimed by the sender cannot reserve more than
    // the limit.
    if (expected_length_ > kMaxPayloadSize) return fail(FrameError::TooLong);
    payload_.reserve(expected_length_);
    state_ = State::Payload;
    return NeedMore{};
}

FrameDecoder::Step FrameDecoder::feed(std::string_view bytes) {
    if (state_ == State::Failed) return error_;
    if (state_ == State::Done) return bytes.empty() ? Step{Complete{payload_}} : fail(FrameError::TrailingData);

    if (state_ == State::Header) {
        // NeedMore also comes back when the header is whole, so the state decides. A zero length
        // then completes in this same call.
        if (auto step = take_header_bytes(bytes); state_ != State::Payload) return step;
    }
    const std::size_t n = std::min(bytes.size(), expected_length_ - payload_.size());
    payload_.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    if (payload_.size() < expected_length_) return NeedMore{};
    if (!bytes.empty()) return fail(FrameError::TrailingData);
    state_ = State::Done;
    return Complete{payload_};
}

FrameDecoder::Step FrameDecoder::finish() {
    if (state_ == State::Failed) return error_;
    if (state_ == State::Done) return Complete{payload_};
    // Reached from the header state too, so a stream that ends without a single byte is a short
    // frame.
    return fail(FrameError::ShortFrame);
}

}  // namespace orv::single_instance
