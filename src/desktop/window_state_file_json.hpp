// The window-state file's JSON tokenizer: bytes in, tokens out, one byte at a
// time. Every state survives the end of a piece, so a token may be split
// anywhere, and nothing more than the current string is held.
//
// It checks JSON's lexical rules (strings, escapes, UTF-8, numbers, literals);
// the structure is the sink's business.
//
// nlohmann's SAX parser does not take its place: it refuses a number beyond
// the range of a double ("1e400") where JSON allows one, in a value the file's
// reader ignores; it takes a NUL byte for the end of the input and never looks
// at what follows; it skips a leading byte order mark, which makes the file
// invalid here; and it pulls its input, where the reader is handed pieces as
// the file is read and stops at the first fault.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv::desktop::state_file {

enum class TokenKind : std::uint8_t {
    BeginObject,
    EndObject,
    BeginArray,
    EndArray,
    Colon,
    Comma,
    String,
    Number,
    True,
    False,
    Null,
};

// A number as far as the fields care: integral or not, its sign, and its
// magnitude, which stops growing once it is past every 32-bit value.
struct NumberValue {
    bool negative = false;
    bool integral = true;
    std::uint64_t magnitude = 0;
};

struct Token {
    TokenKind kind;
    std::string_view text{};  // for String: the decoded text
    NumberValue number{};     // for Number
};

inline bool is_scalar(TokenKind kind) {
    return kind == TokenKind::String || kind == TokenKind::Number || kind == TokenKind::True ||
           kind == TokenKind::False || kind == TokenKind::Null;
}

// Takes the tokens; false at a fault, with `error()` saying what was wrong.
class TokenSink {
public:
    virtual bool accept(const Token& token) = 0;
    virtual const std::string& error() const = 0;

protected:
    ~TokenSink() = default;
};

class JsonTokenizer {
public:
    explicit JsonTokenizer(TokenSink& sink) : sink_(sink) {}

    // Tokenizes the next piece. After a fault the rest is not looked at.
    void feed(std::string_view piece);

    // Ends the input: a number still open is complete, anything else still
    // open is a fault. False at a fault.
    bool finish();

    bool failed() const { return state_ == State::Failed; }

    // The first fault, "<what> at byte <offset>".
    const std::string& error() const { return error_; }

    // Bytes looked at so far.
    std::uint64_t offset() const { return offset_; }

    // Stops at the current byte for a fault found outside the tokenizer.
    void fault(const std::string& message);

private:
    enum class State : std::uint8_t {
        Between,        // between tokens
        String,         // inside a string
        StringUtf8,     // inside a multi-byte UTF-8 sequence in a string
        Escape,         // after a backslash
        UnicodeHex,     // in the four hex digits of \u
        LowBackslash,   // after a high surrogate escape: the low one's backslash
        LowU,           // ... and its 'u'
        Number,
        Literal,        // true, false, null
        Failed,
    };

    enum class NumberState : std::uint8_t {
        AfterMinus,
        Zero,
        Integer,
        AfterDot,
        Fraction,
        AfterE,
        AfterExponentSign,
        Exponent,
    };

    void step(unsigned char b);
    void start_token(unsigned char b);
    void string_byte(unsigned char b);
    void utf8_continuation(unsigned char b);
    void escape_byte(unsigned char b);
    void begin_hex();
    void hex_digit(unsigned char b);
    void complete_unit();
    void begin_literal(std::string_view word, TokenKind kind);
    void literal_byte(unsigned char b);
    void begin_number(unsigned char b);
    void add_integer_digit(unsigned char b);
    bool extend_number(unsigned char b);
    void number_byte(unsigned char b);
    void end_number();
    void emit(const Token& token);

    TokenSink& sink_;
    State state_ = State::Between;
    std::uint64_t offset_ = 0;
    std::string error_;

    std::string text_;  // the string being read, decoded
    int utf8_remaining_ = 0;
    unsigned char utf8_low_ = 0x80;
    unsigned char utf8_high_ = 0xBF;
    int hex_digits_ = 0;
    std::uint32_t unit_ = 0;
    std::uint32_t high_surrogate_ = 0;

    std::string_view literal_;
    TokenKind literal_kind_ = TokenKind::Null;
    std::size_t literal_matched_ = 0;

    NumberValue number_;
    NumberState number_state_ = NumberState::Zero;
};

}  // namespace orv::desktop::state_file
