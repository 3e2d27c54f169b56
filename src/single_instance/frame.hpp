// The frame that carries one hand-off payload over the single-instance socket
// on Linux: the tag 1542 as 64 bits, the payload length as 32 bits, then the
// payload. Both numbers are little-endian, whatever the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/expected.hpp"
#include "single_instance/payload.hpp"

namespace orv::single_instance {

// The tag is kHandOffTag, and a payload over kMaxPayloadSize is refused
// rather than buffered for an unknown sender (payload.hpp).
inline constexpr std::size_t kFrameHeaderSize = 8 + 4;

enum class FrameError : std::uint8_t {
    ShortFrame,    // the stream ended before the whole frame had arrived
    TooLong,       // the length is over kMaxPayloadSize
    WrongTag,      // the first 8 bytes are not the hand-off tag
    TrailingData,  // bytes after the end of the frame
};

std::string_view describe(FrameError e) noexcept;

// The frame for `payload`; TooLong when it is over kMaxPayloadSize.
expected<std::string, FrameError> encode_frame(std::string_view payload);

// Reads one frame from a byte stream given in pieces of any size.
//
//   FrameDecoder d;
//   while (read some bytes)  step = d.feed(bytes)  ... until it is not NeedMore
//   at end of stream:        step = d.finish()
//
// The first Complete or FrameError is final and later calls repeat it, except
// that bytes after a complete frame turn it into TrailingData (one frame per
// connection). The payload is never buffered past kMaxPayloadSize, and a bad
// tag or length is reported as soon as it has arrived.
class FrameDecoder {
public:
    struct NeedMore {
        friend bool operator==(NeedMore, NeedMore) = default;
    };
    struct Complete {
        std::string payload;
        friend bool operator==(const Complete&, const Complete&) = default;
    };
    using Step = std::variant<NeedMore, Complete, FrameError>;

    Step feed(std::string_view bytes);
    // The stream has ended: ShortFrame unless a frame was complete.
    Step finish();

private:
    enum class State : std::uint8_t { Header, Payload, Done, Failed };

    Step fail(FrameError e);
    Step take_header_bytes(std::string_view& bytes);

    State state_ = State::Header;
    FrameError error_ = FrameError::ShortFrame;
    std::string header_;
    std::string payload_;
    std::size_t expected_length_ = 0;
};

}  // namespace orv::single_instance
