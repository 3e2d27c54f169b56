// The window-state file: a JSON object mapping window labels to records.
//
// Written layout (one window):
//
//   {
//     "main": {
//       "width": 800,
//       ...ten members in field order...
//       "fullscreen": false
//     }
//   }
//
// two spaces of indentation per level, no line break after the last brace, and
// "{}" for an empty table. In a file of logical pixels (StatePixels::Logical)
// a record that has a scale ends with an eleventh member, "scale": 2, say.
//
// Read layout: any JSON whitespace; a record is either an object holding each of
// the ten keys exactly once (in any order, other keys ignored whatever their
// value) or an array of exactly ten values in field order. Width and height must
// be integers that fit 32 unsigned bits, x, y, prev_x and prev_y integers that
// fit 32 signed bits (a number written with a fraction or an exponent is not an
// integer), the rest booleans. In a file of logical pixels a record may also
// hold "scale" once, an integer from 1 to 2^32 - 1; a record without it holds
// physical pixels (an older file). A label that appears twice makes the file
// invalid. Nothing but whitespace may follow the top-level object. Any fault
// makes the whole file unusable.
//
// The work is split by job: window_state_file_json.* turns bytes into JSON
// tokens, window_state_file_grammar.* checks the structure and fills the
// records (window_state_file_fields.hpp lists the fields),
// window_state_file_writer.cpp writes the layout above, and
// window_state_file.cpp reads the file and feeds one to the other.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "desktop/window_state.hpp"

namespace orv::desktop {

// The file is read through a buffer of this size and parsed as it streams in.
inline constexpr std::size_t kStateFileReadBufferSize = 8192;

// Parses the file piece by piece, without holding more of it than the current
// string or label. One reader parses one file.
class WindowStateFileReader {
public:
    explicit WindowStateFileReader(StatePixels pixels = StatePixels::Physical);
    ~WindowStateFileReader();
    WindowStateFileReader(WindowStateFileReader&&) noexcept;
    WindowStateFileReader& operator=(WindowStateFileReader&&) noexcept;

    // Parses the next piece. After a fault the rest is not looked at.
    void feed(std::string_view piece);

    // True once a fault has been seen.
    bool failed() const noexcept;

    // Ends the input: the table, or the first fault with its byte offset.
    Result<WindowStateTable> finish();

private:
    class Parser;
    std::unique_ptr<Parser> parser_;
};

// Parses a whole text at once.
Result<WindowStateTable> parse_window_state_text(std::string_view text, StatePixels pixels = StatePixels::Physical);

// Reads and parses the file at `path` (UTF-8). What is not a regular file (a
// FIFO, a folder) fails at once, as unreadable.
Result<WindowStateTable> read_window_state_file(const std::string& path, StatePixels pixels = StatePixels::Physical);

// The table in the written layout.
std::string format_window_state_table(const WindowStateTable& table, StatePixels pixels = StatePixels::Physical);

}  // namespace orv::desktop
