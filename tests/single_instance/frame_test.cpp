/*
 * Checks the hand-off frame format from both ends: encode_frame() must produce exact bytes, and
 * FrameDecoder must recover the payload however the stream is cut up. A frame is an 8-byte tag, a
 * 4-byte length, both low byte first, and then the payload. Tests feed a decoder and read the Step
 * it returns through small helpers, while header() builds the malformed starts that the encoder
 * would not. A decoder keeps its state between calls, so each independent stream gets a new one.
 */
#include "single_instance/frame.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace orv::single_instance {
namespace {

using namespace std::string_literals;
using Step = FrameDecoder::Step;

// A refused payload is recorded as a test failure and gives an empty string, so the calling test
// carries on.
std::string frame_of(std::string_view payload) {
    auto frame = encode_frame(payload);
    EXPECT_TRUE(frame.has_value());
    return frame ? *frame : std::string();
}

// A header with any tag and length, for frames encode_frame() would not make.
std::string header(std::uint64_t tag, std::uint32_t length) {
    std::string h;
    // Shifting by 8 * i puts the lowest byte first whatever the machine's own byte order: 1542 is
    // 0x0606 and comes out as 06 06, then six zero bytes.
    for (int i = 0; i < 8; ++i) h.push_back(static_cast<char>((tag >> (8 * i)) & 0xFF));
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    return h;
}

bool need_more(const Step& s) { return std::holds_alternative<FrameDecoder::NeedMore>(s); }
std::string payload_of(const Step& s) {
    const auto* c = std::get_if<FrameDecoder::Complete>(&s);
    // The marker keeps an unfinished frame from passing for a complete one with an empty payload.
    return c ? c->payload : "<not complete>";
}
bool is_error(const Step& s, FrameError e) {
    const auto* got = std::get_if<FrameError>(&s);
    return got && *got == e;
}

TEST(FrameEncode, TagAndLengthAreLittleEndian) {
    // The literal is split before "ab" because a hex escape takes every hex digit that follows, so
    // "\x00ab" would be one escape. The s suffix keeps the embedded zero bytes.
    EXPECT_EQ(frame_of("ab\0"s), "\x06\x06\x00\x00\x00\x00\x00\x00" "\x03\x00\x00\x00" "ab\0"s);
    EXPECT_EQ(frame_of(""), "\x06\x06\x00\x00\x00\x00\x00\x00" "\x00\x00\x00\x00"s);
    EXPECT_EQ(frame_of(std::string(0x01FF, 'x')).substr(8, 4), "\xFF\x01\x00\x00"s);
}

TEST(FrameEncode, RefusesPayloadsOverTheBound) {
    EXPECT_TRUE(encode_frame(std::string(kMaxPayloadSize, 'x')).has_value());
    const auto over = encode_frame(std::string(kMaxPayloadSize + 1, 'x'));
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), FrameError::TooLong);
}

TEST(FrameDecoder, WholeFrameInOneRead) {
    for (const std::string& payload : {"/d|prog\0"s, ""s, std::string(kMaxPayloadSize, 'p')}) {
        FrameDecoder d;
        EXPECT_EQ(payload_of(d.feed(frame_of(payload))), payload);
    }
}

TEST(FrameDecoder, FrameSplitAtEveryPoint) {
    const std::string payload = "/home/u|orvanel|x\0"s;
    const std::string frame = frame_of(payload);
    // Cut 0 makes the first feed empty, cuts below 12 fall inside the header, and the last cut
    // delivers the whole frame at once.
    for (std::size_t cut = 0; cut <= frame.size(); ++cut) {
        FrameDecoder d;
        const Step first = d.feed(std::string_view(frame).substr(0, cut));
        if (cut < frame.size()) {
            EXPECT_TRUE(need_more(first)) << cut;
            EXPECT_EQ(payload_of(d.feed(std::string_view(frame).substr(cut))), payload) << cut;
        } else {
            EXPECT_EQ(payload_of(first), payload);
        }
    }
}

TEST(FrameDecoder, ByteByByte) {
    const std::string payload = "C:\\Work|prog\0"s;
    const std::string frame = frame_of(payload);
    FrameDecoder d;
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) EXPECT_TRUE(need_more(d.feed(frame.substr(i, 1)))) << i;
    EXPECT_EQ(payload_of(d.feed(frame.substr(frame.size() - 1))), payload);
    // Complete is final.
    EXPECT_EQ(payload_of(d.feed("")), payload);
    EXPECT_EQ(payload_of(d.finish()), payload);
}

TEST(FrameDecoder, StreamEndingEarlyIsAShortFrame) {
    const std::string frame = frame_of("/d|prog\0"s);
    // Starting at 0 also covers a stream that ends before sending anything.
    for (std::size_t n = 0; n < frame.size(); ++n) {
        FrameDecoder d;
        EXPECT_TRUE(need_more(d.feed(frame.substr(0, n)))) << n;
        EXPECT_TRUE(is_error(d.finish(), FrameError::ShortFrame)) << n;
    }
}

TEST(FrameDecoder, LengthOverTheBoundFailsBeforeThePayloadArrives) {
    // The larger two values would expose a signed comparison: 0xFFFFFFFF read as a signed 32-bit
    // number is -1, which is under the bound.
    for (std::uint32_t length : {std::uint32_t(kMaxPayloadSize + 1), 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        FrameDecoder d;
        EXPECT_TRUE(is_error(d.feed(header(kHandOffTag, length)), FrameError::TooLong)) << length;
    }
    FrameDecoder at_bound;
    EXPECT_TRUE(need_more(at_bound.feed(header(kHandOffTag, kMaxPayloadSize))));
}

TEST(FrameDecoder, WrongTagFailsAsSoonAsTheTagHasArrived) {
    const std::uint64_t big_endian_1542 = 0x0606000000000000ull;
    for (std::uint64_t tag : {std::uint64_t{0}, std::uint64_t{1543}, big_endian_1542, std::uint64_t{1542} << 32}) {
        FrameDecoder d;
        const std::string h = header(tag, 3);
        // A tag of 1543 is already wrong in its first byte (07 instead of 06), yet the decoder
        // gives its verdict only at the eighth.
        EXPECT_TRUE(need_more(d.feed(h.substr(0, 7)))) << tag;
        EXPECT_TRUE(is_error(d.feed(h.substr(7, 1)), FrameError::WrongTag)) << tag;
    }
}

TEST(FrameDecoder, BytesAfterTheFrameAreRefused) {
    const std::string frame = frame_of("/d|p\0"s);
    FrameDecoder together;
    EXPECT_TRUE(is_error(together.feed(frame + "x"), FrameError::TrailingData));

    FrameDecoder later;
    // Completion is final only while nothing more arrives: one further byte turns the result into
    // an error.
    EXPECT_EQ(payload_of(later.feed(frame)), "/d|p\0"s);
    EXPECT_TRUE(is_error(later.feed("x"), FrameError::TrailingData));
}

TEST(FrameDecoder, ErrorsAreFinal) {
    FrameDecoder d;
    EXPECT_TRUE(is_error(d.feed(header(1, 0)), FrameError::WrongTag));
    // A valid frame does not restart a failed decoder.
    EXPECT_TRUE(is_error(d.feed(frame_of("x")), FrameError::WrongTag));
    EXPECT_TRUE(is_error(d.finish(), FrameError::WrongTag));
}

TEST(FrameError, EachHasADescription) {
    for (FrameError e : {FrameError::ShortFrame, FrameError::TooLong, FrameError::WrongTag, FrameError::TrailingData}) {
        EXPECT_FALSE(describe(e).empty());
    }
    EXPECT_NE(describe(FrameError::ShortFrame), describe(FrameError::TooLong));
}

}  // namespace
}  // namespace orv::single_instance
