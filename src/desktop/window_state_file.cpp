// Reading the window-state file: the tokenizer feeds the grammar, piece by
// piece as the file is read.
#include "desktop/window_state_file.hpp"

#include "desktop/atomic_file.hpp"
#include "desktop/window_state_file_grammar.hpp"
#include "desktop/window_state_file_json.hpp"

namespace orv::desktop {

class WindowStateFileReader::Parser {
public:
    explicit Parser(StatePixels pixels) : grammar_(pixels) {}
    Parser(const Parser&) = delete;  // the tokenizer holds on to this grammar
    Parser& operator=(const Parser&) = delete;

    void feed(std::string_view piece) { tokenizer_.feed(piece); }

    bool failed() const { return tokenizer_.failed(); }

    Result<WindowStateTable> finish() {
        // Tokens can be sound while the structure stops short, as in a file with only an opening
        // brace; that becomes a fault here.
        if (tokenizer_.finish() && !grammar_.complete()) tokenizer_.fault("unexpected end of the file");
        if (tokenizer_.failed()) return fail("invalid window-state file: " + tokenizer_.error());
        return grammar_.take_table();
    }

private:
    // Declared before the tokenizer, because members are built in this order and the tokenizer's
    // initializer is given the grammar.
    state_file::Grammar grammar_;
    state_file::JsonTokenizer tokenizer_{grammar_};
};

WindowStateFileReader::WindowStateFileReader(StatePixels pixels) : parser_(std::make_unique<Parser>(pixels)) {}
WindowStateFileReader::~WindowStateFileReader() = default;
WindowStateFileReader::WindowStateFileReader(WindowStateFileReader&&) noexcept = default;
WindowStateFileReader& WindowStateFileReader::operator=(WindowStateFileReader&&) noexcept = default;

void WindowStateFileReader::feed(std::string_view piece) { parser_->feed(piece); }

bool WindowStateFileReader::failed() const noexcept { return parser_->failed(); }

Result<WindowStateTable> WindowStateFileReader::finish() { return parser_->finish(); }

Result<WindowStateTable> parse_window_state_text(std::string_view text, StatePixels pixels) {
    WindowStateFileReader reader(pixels);
    reader.feed(text);
    return reader.finish();
}

Result<WindowStateTable> read_window_state_file(const std::string& path, StatePixels pixels) {
    WindowStateFileReader reader(pixels);
    auto read = read_regular_file(path, kStateFileReadBufferSize, [&reader](std::string_view piece) {
        reader.feed(piece);
        return !reader.failed();
    });
    if (!read) return unexpected<Error>(std::move(read.error()));
    return reader.finish();
}

}  // namespace orv::desktop
