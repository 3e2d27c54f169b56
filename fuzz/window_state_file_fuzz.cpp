// The window-state file reader on arbitrary bytes: it must never crash, it must
// give the same answer however the bytes are split into pieces, and whatever it
// accepts must read back unchanged once written, in the file of physical
// pixels and in the one of logical pixels with their scale.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "desktop/window_state_file.hpp"

namespace {

using orv::desktop::StatePixels;
using orv::desktop::WindowStateFileReader;

orv::Result<orv::desktop::WindowStateTable> parse_in_pieces(std::string_view text, std::size_t piece,
                                                           StatePixels pixels) {
    WindowStateFileReader reader(pixels);
    for (std::size_t at = 0; at < text.size(); at += piece) reader.feed(text.substr(at, piece));
    return reader.finish();
}

// A broken property is a crash, which is how libFuzzer records a finding.
void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the piece size and the file's pixels, the rest is the file.
    const std::size_t piece = 1 + data[0] % 16;
    const StatePixels pixels = (data[0] & 0x10) != 0 ? StatePixels::Logical : StatePixels::Physical;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const auto whole = orv::desktop::parse_window_state_text(text, pixels);
    const auto pieces = parse_in_pieces(text, piece, pixels);
    check(whole.has_value() == pieces.has_value());
    if (!whole) return 0;
    check(*whole == *pieces);
    for (const auto& [label, record] : *whole) check(pixels == StatePixels::Logical || record.scale == 0);

    const std::string written = orv::desktop::format_window_state_table(*whole, pixels);
    const auto again = orv::desktop::parse_window_state_text(written, pixels);
    check(again.has_value());
    check(*again == *whole);
    check(orv::desktop::format_window_state_table(*again, pixels) == written);
    return 0;
}
