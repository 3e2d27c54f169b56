#include "desktop/window_state_file.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include "base/json_text.hpp"
#include "base/utf8.hpp"
#include "desktop/atomic_file.hpp"

namespace orv::desktop {
namespace {

// ---------------------------------------------------------------------------
// The ten fields, in the order they are written and in which an array record
// lists them.

using FieldMember = std::variant<std::uint32_t SavedWindowState::*, std::int32_t SavedWindowState::*,
                                 bool SavedWindowState::*>;

struct Field {
    std::string_view name;
    FieldMember member;
};

const std::array<Field, 10> kFields{{
    {"width", &SavedWindowState::width},
    {"height", &SavedWindowState::height},
    {"x", &SavedWindowState::x},
    {"y", &SavedWindowState::y},
    {"prev_x", &SavedWindowState::prev_x},
    {"prev_y", &SavedWindowState::prev_y},
    {"maximized", &SavedWindowState::maximized},
    {"visible", &SavedWindowState::visible},
    {"decorated", &SavedWindowState::decorated},
    {"fullscreen", &SavedWindowState::fullscreen},
}};

constexpr std::uint16_t kAllFieldsSeen = (1u << 10) - 1;

std::optional<std::size_t> field_index(std::string_view name) {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (kFields[i].name == name) return i;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// UTF-8, shared by the reader's check and the writer's escaping.

// What a lead byte announces: how many continuation bytes follow and the range
// the first of them must lie in (which rules out overlong forms, surrogates and
// code points above U+10FFFF). The later ones lie in 0x80..0xBF.
struct Utf8Lead {
    int continuation;
    unsigned char first_low;
    unsigned char first_high;
};

std::optional<Utf8Lead> utf8_lead(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return Utf8Lead{1, 0x80, 0xBF};
    if (b == 0xE0) return Utf8Lead{2, 0xA0, 0xBF};
    if (b == 0xED) return Utf8Lead{2, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return Utf8Lead{2, 0x80, 0xBF};
    if (b == 0xF0) return Utf8Lead{3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return Utf8Lead{3, 0x80, 0xBF};
    if (b == 0xF4) return Utf8Lead{3, 0x80, 0x8F};
    return std::nullopt;
}

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// ---------------------------------------------------------------------------
// Tokens.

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

constexpr std::uint64_t kMagnitudeCeiling = std::uint64_t{1} << 33;

struct Token {
    TokenKind kind;
    std::string_view text{};  // for String
    NumberValue number{};     // for Number
};

bool is_scalar(TokenKind kind) {
    return kind == TokenKind::String || kind == TokenKind::Number || kind == TokenKind::True ||
           kind == TokenKind::False || kind == TokenKind::Null;
}

// ---------------------------------------------------------------------------
// Fitting a value into a field.

bool store(std::uint32_t& out, const Token& token) {
    if (token.kind != TokenKind::Number || !token.number.integral) return false;
    const NumberValue& n = token.number;
    if (n.negative && n.magnitude != 0) return false;  // "-0" is zero
    if (n.magnitude > std::numeric_limits<std::uint32_t>::max()) return false;
    out = static_cast<std::uint32_t>(n.magnitude);
    return true;
}

bool store(std::int32_t& out, const Token& token) {
    if (token.kind != TokenKind::Number || !token.number.integral) return false;
    const NumberValue& n = token.number;
    const std::uint64_t limit = n.negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    if (n.magnitude > limit) return false;
    const auto magnitude = static_cast<std::int64_t>(n.magnitude);
    out = static_cast<std::int32_t>(n.negative ? -magnitude : magnitude);
    return true;
}

bool store(bool& out, const Token& token) {
    if (token.kind != TokenKind::True && token.kind != TokenKind::False) return false;
    out = token.kind == TokenKind::True;
    return true;
}

bool store_field(SavedWindowState& state, std::size_t index, const Token& token) {
    return std::visit([&](auto member) { return store(state.*member, token); }, kFields[index].member);
}

// ---------------------------------------------------------------------------
// The structure of the file, one token at a time.

class Grammar {
public:
    // False at a fault; `error()` then says what was wrong.
    bool accept(const Token& token);

    bool complete() const { return expect_ == Expect::Nothing; }
    const std::string& error() const { return error_; }
    WindowStateTable take_table() { return std::move(table_); }

private:
    enum class Expect : std::uint8_t {
        TopOpen,           // '{'
        LabelOrClose,      // label or '}'
        Label,             // label
        LabelColon,        // ':'
        Record,            // '{' or '['
        KeyOrClose,        // record key or '}'
        Key,               // record key
        KeyColon,          // ':'
        Value,             // the value of a record key
        MemberCommaOrClose,
        ItemOrClose,       // array record: value or ']'
        Item,
        ItemCommaOrClose,
        RecordCommaOrClose,
        Nothing,           // only whitespace may follow
    };

    // Inside a value that belongs to an ignored key.
    enum class SkipExpect : std::uint8_t { ValueOrClose, Value, KeyOrClose, Key, Colon, CommaOrClose };

    bool fault(std::string message) {
        error_ = std::move(message);
        return false;
    }

    bool begin_label(const Token& token);
    bool begin_record(const Token& token);
    bool begin_member(const Token& token);
    bool member_value(const Token& token);
    bool finish_object_record();
    bool array_item(const Token& token);
    bool finish_array_record();
    bool store_record();

    bool skip(const Token& token);
    bool skip_value(const Token& token);
    bool skip_open(bool object);
    bool skip_close();

    Expect expect_ = Expect::TopOpen;
    WindowStateTable table_;
    std::string label_;
    SavedWindowState record_;
    std::optional<std::size_t> field_;  // the field whose value comes next; empty for an ignored key
    std::uint16_t seen_ = 0;            // one bit per field of an object record
    std::size_t items_ = 0;             // values so far in an array record
    std::vector<bool> skip_stack_;      // containers open inside an ignored value; true = object
    SkipExpect skip_expect_ = SkipExpect::Value;
    std::string error_;
};

bool Grammar::accept(const Token& token) {
    if (!skip_stack_.empty()) return skip(token);
    const TokenKind kind = token.kind;
    switch (expect_) {
        case Expect::TopOpen:
            if (kind != TokenKind::BeginObject) return fault("the file must hold a JSON object");
            expect_ = Expect::LabelOrClose;
            return true;
        case Expect::LabelOrClose:
            if (kind == TokenKind::EndObject) {
                expect_ = Expect::Nothing;
                return true;
            }
            return begin_label(token);
        case Expect::Label:
            return begin_label(token);
        case Expect::LabelColon:
            if (kind != TokenKind::Colon) return fault("expected ':' after a window label");
            expect_ = Expect::Record;
            return true;
        case Expect::Record:
            return begin_record(token);
        case Expect::KeyOrClose:
            if (kind == TokenKind::EndObject) return finish_object_record();
            return begin_member(token);
        case Expect::Key:
            return begin_member(token);
        case Expect::KeyColon:
            if (kind != TokenKind::Colon) return fault("expected ':' after a key");
            expect_ = Expect::Value;
            return true;
        case Expect::Value:
            return member_value(token);
        case Expect::MemberCommaOrClose:
            if (kind == TokenKind::Comma) {
                expect_ = Expect::Key;
                return true;
            }
            if (kind == TokenKind::EndObject) return finish_object_record();
            return fault("expected ',' or '}' in a record");
        case Expect::ItemOrClose:
            if (kind == TokenKind::EndArray) return finish_array_record();
            return array_item(token);
        case Expect::Item:
            return array_item(token);
        case Expect::ItemCommaOrClose:
            if (kind == TokenKind::Comma) {
                expect_ = Expect::Item;
                return true;
            }
            if (kind == TokenKind::EndArray) return finish_array_record();
            return fault("expected ',' or ']' in a record");
        case Expect::RecordCommaOrClose:
            if (kind == TokenKind::Comma) {
                expect_ = Expect::Label;
                return true;
            }
            if (kind == TokenKind::EndObject) {
                expect_ = Expect::Nothing;
                return true;
            }
            return fault("expected ',' or '}' after a record");
        case Expect::Nothing:
            return fault("text after the end of the top-level object");
    }
    return fault("unexpected token");
}

bool Grammar::begin_label(const Token& token) {
    if (token.kind != TokenKind::String) return fault("expected a window label");
    if (table_.find(token.text) != table_.end()) return fault("window label repeated");
    label_.assign(token.text);
    expect_ = Expect::LabelColon;
    return true;
}

bool Grammar::begin_record(const Token& token) {
    record_ = SavedWindowState{};
    if (token.kind == TokenKind::BeginObject) {
        seen_ = 0;
        expect_ = Expect::KeyOrClose;
        return true;
    }
    if (token.kind == TokenKind::BeginArray) {
        items_ = 0;
        expect_ = Expect::ItemOrClose;
        return true;
    }
    return fault("a record must be an object or an array");
}

bool Grammar::begin_member(const Token& token) {
    if (token.kind != TokenKind::String) return fault("expected a key");
    field_ = field_index(token.text);
    if (field_) {
        const auto bit = static_cast<std::uint16_t>(1u << *field_);
        if ((seen_ & bit) != 0) return fault("key repeated in a record");
        seen_ |= bit;
    }
    expect_ = Expect::KeyColon;
    return true;
}

bool Grammar::member_value(const Token& token) {
    if (!field_) return skip_value(token);
    if (!store_field(record_, *field_, token)) return fault("value does not fit its field");
    expect_ = Expect::MemberCommaOrClose;
    return true;
}

bool Grammar::finish_object_record() {
    if (seen_ != kAllFieldsSeen) return fault("a record lacks a key");
    return store_record();
}

bool Grammar::array_item(const Token& token) {
    if (items_ == kFields.size()) return fault("an array record has more than ten values");
    if (!store_field(record_, items_, token)) return fault("value does not fit its field");
    ++items_;
    expect_ = Expect::ItemCommaOrClose;
    return true;
}

bool Grammar::finish_array_record() {
    if (items_ != kFields.size()) return fault("an array record has fewer than ten values");
    return store_record();
}

bool Grammar::store_record() {
    table_.emplace(std::move(label_), record_);
    label_.clear();
    expect_ = Expect::RecordCommaOrClose;
    return true;
}

// An ignored key's value is checked as JSON and dropped.
bool Grammar::skip_value(const Token& token) {
    if (is_scalar(token.kind)) {
        if (skip_stack_.empty()) {
            expect_ = Expect::MemberCommaOrClose;
        } else {
            skip_expect_ = SkipExpect::CommaOrClose;
        }
        return true;
    }
    if (token.kind == TokenKind::BeginObject) return skip_open(true);
    if (token.kind == TokenKind::BeginArray) return skip_open(false);
    return fault("expected a value");
}

bool Grammar::skip_open(bool object) {
    skip_stack_.push_back(object);
    skip_expect_ = object ? SkipExpect::KeyOrClose : SkipExpect::ValueOrClose;
    return true;
}

bool Grammar::skip_close() {
    skip_stack_.pop_back();
    if (skip_stack_.empty()) {
        expect_ = Expect::MemberCommaOrClose;
    } else {
        skip_expect_ = SkipExpect::CommaOrClose;
    }
    return true;
}

bool Grammar::skip(const Token& token) {
    const TokenKind kind = token.kind;
    const bool in_object = skip_stack_.back();
    switch (skip_expect_) {
        case SkipExpect::ValueOrClose:
            if (kind == TokenKind::EndArray) return skip_close();
            return skip_value(token);
        case SkipExpect::Value:
            return skip_value(token);
        case SkipExpect::KeyOrClose:
            if (kind == TokenKind::EndObject) return skip_close();
            [[fallthrough]];
        case SkipExpect::Key:
            if (kind != TokenKind::String) return fault("expected a key");
            skip_expect_ = SkipExpect::Colon;
            return true;
        case SkipExpect::Colon:
            if (kind != TokenKind::Colon) return fault("expected ':' after a key");
            skip_expect_ = SkipExpect::Value;
            return true;
        case SkipExpect::CommaOrClose:
            if (kind == TokenKind::Comma) {
                skip_expect_ = in_object ? SkipExpect::Key : SkipExpect::Value;
                return true;
            }
            if ((in_object && kind == TokenKind::EndObject) || (!in_object && kind == TokenKind::EndArray)) {
                return skip_close();
            }
            return fault("expected ',' or the end of a container");
    }
    return fault("unexpected token");
}

}  // namespace

// ---------------------------------------------------------------------------
// The lexer: bytes in, tokens out to the grammar. Every state survives the end
// of a piece, so a token may be split anywhere.

class WindowStateFileReader::Parser {
public:
    void feed(std::string_view piece) {
        for (const char c : piece) {
            if (state_ == State::Failed) return;
            step(static_cast<unsigned char>(c));
            ++offset_;
        }
    }

    bool failed() const { return state_ == State::Failed; }

    Result<WindowStateTable> finish() {
        if (state_ == State::Number) end_number();
        if (state_ != State::Between && state_ != State::Failed) lex_fault("unexpected end of the file");
        if (state_ != State::Failed && !grammar_.complete()) lex_fault("unexpected end of the file");
        if (state_ == State::Failed) return fail(error_);
        return grammar_.take_table();
    }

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

    enum class NumberState : std::uint8_t { AfterMinus, Zero, Integer, AfterDot, Fraction, AfterE, AfterExponentSign, Exponent };

    void step(unsigned char b) {
        switch (state_) {
            case State::Between: return start_token(b);
            case State::String: return string_byte(b);
            case State::StringUtf8: return utf8_continuation(b);
            case State::Escape: return escape_byte(b);
            case State::UnicodeHex: return hex_digit(b);
            case State::LowBackslash:
                if (b != '\\') return lex_fault("unpaired surrogate escape");
                state_ = State::LowU;
                return;
            case State::LowU:
                if (b != 'u') return lex_fault("unpaired surrogate escape");
                begin_hex();
                return;
            case State::Number: return number_byte(b);
            case State::Literal: return literal_byte(b);
            case State::Failed: return;
        }
    }

    void start_token(unsigned char b) {
        switch (b) {
            case ' ': case '\t': case '\n': case '\r': return;
            case '{': return emit({TokenKind::BeginObject});
            case '}': return emit({TokenKind::EndObject});
            case '[': return emit({TokenKind::BeginArray});
            case ']': return emit({TokenKind::EndArray});
            case ':': return emit({TokenKind::Colon});
            case ',': return emit({TokenKind::Comma});
            case '"':
                text_.clear();
                state_ = State::String;
                return;
            case 't': return begin_literal("true", TokenKind::True);
            case 'f': return begin_literal("false", TokenKind::False);
            case 'n': return begin_literal("null", TokenKind::Null);
            default: break;
        }
        if (b == '-' || (b >= '0' && b <= '9')) return begin_number(b);
        lex_fault("unexpected character");
    }

    // Strings ---------------------------------------------------------------

    void string_byte(unsigned char b) {
        if (b == '"') {
            state_ = State::Between;
            return emit({TokenKind::String, text_});
        }
        if (b == '\\') {
            state_ = State::Escape;
            return;
        }
        if (b < 0x20) return lex_fault("control character in a string");
        if (b < 0x80) {
            text_ += static_cast<char>(b);
            return;
        }
        const auto lead = utf8_lead(b);
        if (!lead) return lex_fault("invalid UTF-8");
        text_ += static_cast<char>(b);
        utf8_remaining_ = lead->continuation;
        utf8_low_ = lead->first_low;
        utf8_high_ = lead->first_high;
        state_ = State::StringUtf8;
    }

    void utf8_continuation(unsigned char b) {
        if (b < utf8_low_ || b > utf8_high_) return lex_fault("invalid UTF-8");
        text_ += static_cast<char>(b);
        utf8_low_ = 0x80;
        utf8_high_ = 0xBF;
        if (--utf8_remaining_ == 0) state_ = State::String;
    }

    void escape_byte(unsigned char b) {
        char decoded = 0;
        switch (b) {
            case '"': decoded = '"'; break;
            case '\\': decoded = '\\'; break;
            case '/': decoded = '/'; break;
            case 'b': decoded = '\b'; break;
            case 'f': decoded = '\f'; break;
            case 'n': decoded = '\n'; break;
            case 'r': decoded = '\r'; break;
            case 't': decoded = '\t'; break;
            case 'u': return begin_hex();
            default: return lex_fault("invalid escape in a string");
        }
        text_ += decoded;
        state_ = State::String;
    }

    void begin_hex() {
        hex_digits_ = 0;
        unit_ = 0;
        state_ = State::UnicodeHex;
    }

    void hex_digit(unsigned char b) {
        std::uint32_t value = 0;
        if (b >= '0' && b <= '9') {
            value = b - '0';
        } else if (b >= 'a' && b <= 'f') {
            value = b - 'a' + 10;
        } else if (b >= 'A' && b <= 'F') {
            value = b - 'A' + 10;
        } else {
            return lex_fault("invalid \\u escape");
        }
        unit_ = unit_ * 16 + value;
        if (++hex_digits_ == 4) complete_unit();
    }

    void complete_unit() {
        if (high_surrogate_ != 0) {
            if (!is_low_surrogate(unit_)) return lex_fault("unpaired surrogate escape");
            append_utf8(text_, 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (unit_ - 0xDC00));
            high_surrogate_ = 0;
        } else if (is_high_surrogate(unit_)) {
            high_surrogate_ = unit_;
            state_ = State::LowBackslash;
            return;
        } else if (is_low_surrogate(unit_)) {
            return lex_fault("unpaired surrogate escape");
        } else {
            append_utf8(text_, unit_);
        }
        state_ = State::String;
    }

    // Literals --------------------------------------------------------------

    void begin_literal(std::string_view word, TokenKind kind) {
        literal_ = word;
        literal_kind_ = kind;
        literal_matched_ = 1;
        state_ = State::Literal;
    }

    void literal_byte(unsigned char b) {
        if (b != static_cast<unsigned char>(literal_[literal_matched_])) return lex_fault("invalid literal");
        if (++literal_matched_ == literal_.size()) {
            state_ = State::Between;
            emit({literal_kind_});
        }
    }

    // Numbers ---------------------------------------------------------------

    void begin_number(unsigned char b) {
        number_ = NumberValue{};
        state_ = State::Number;
        if (b == '-') {
            number_.negative = true;
            number_state_ = NumberState::AfterMinus;
        } else {
            number_state_ = b == '0' ? NumberState::Zero : NumberState::Integer;
            number_.magnitude = b - '0';
        }
    }

    void add_integer_digit(unsigned char b) {
        if (number_.magnitude < kMagnitudeCeiling) number_.magnitude = number_.magnitude * 10 + (b - '0');
    }

    // Advances the number by `b`; false when `b` is not part of it.
    bool extend_number(unsigned char b) {
        const bool digit = b >= '0' && b <= '9';
        const bool exponent = b == 'e' || b == 'E';
        switch (number_state_) {
            case NumberState::AfterMinus:
                if (!digit) return false;
                number_state_ = b == '0' ? NumberState::Zero : NumberState::Integer;
                add_integer_digit(b);
                return true;
            case NumberState::Integer:
                if (digit) {
                    add_integer_digit(b);
                    return true;
                }
                [[fallthrough]];
            case NumberState::Zero:
                if (b == '.') {
                    number_state_ = NumberState::AfterDot;
                } else if (exponent) {
                    number_state_ = NumberState::AfterE;
                } else {
                    return false;
                }
                number_.integral = false;
                return true;
            case NumberState::AfterDot:
            case NumberState::Fraction:
                if (digit) {
                    number_state_ = NumberState::Fraction;
                    return true;
                }
                if (number_state_ == NumberState::Fraction && exponent) {
                    number_state_ = NumberState::AfterE;
                    return true;
                }
                return false;
            case NumberState::AfterE:
                if (b == '+' || b == '-') {
                    number_state_ = NumberState::AfterExponentSign;
                    return true;
                }
                [[fallthrough]];
            case NumberState::AfterExponentSign:
            case NumberState::Exponent:
                if (!digit) return false;
                number_state_ = NumberState::Exponent;
                return true;
        }
        return false;
    }

    void number_byte(unsigned char b) {
        if (extend_number(b)) return;
        end_number();
        if (state_ != State::Failed) start_token(b);
    }

    void end_number() {
        const bool complete = number_state_ == NumberState::Zero || number_state_ == NumberState::Integer ||
                              number_state_ == NumberState::Fraction || number_state_ == NumberState::Exponent;
        if (!complete) return lex_fault("malformed number");
        state_ = State::Between;
        Token token{TokenKind::Number};
        token.number = number_;
        emit(token);
    }

    // ------------------------------------------------------------------------

    void emit(const Token& token) {
        if (!grammar_.accept(token)) lex_fault(grammar_.error());
    }

    void lex_fault(const std::string& message) {
        error_ = "invalid window-state file: " + message + " at byte " + std::to_string(offset_);
        state_ = State::Failed;
    }

    State state_ = State::Between;
    std::uint64_t offset_ = 0;
    std::string error_;
    Grammar grammar_;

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

WindowStateFileReader::WindowStateFileReader() : parser_(std::make_unique<Parser>()) {}
WindowStateFileReader::~WindowStateFileReader() = default;
WindowStateFileReader::WindowStateFileReader(WindowStateFileReader&&) noexcept = default;
WindowStateFileReader& WindowStateFileReader::operator=(WindowStateFileReader&&) noexcept = default;

void WindowStateFileReader::feed(std::string_view piece) { parser_->feed(piece); }

bool WindowStateFileReader::failed() const noexcept { return parser_->failed(); }

Result<WindowStateTable> WindowStateFileReader::finish() { return parser_->finish(); }

Result<WindowStateTable> parse_window_state_text(std::string_view text) {
    WindowStateFileReader reader;
    reader.feed(text);
    return reader.finish();
}

Result<WindowStateTable> read_window_state_file(const std::string& path) {
    WindowStateFileReader reader;
    auto read = read_regular_file(path, kStateFileReadBufferSize, [&reader](std::string_view piece) {
        reader.feed(piece);
        return !reader.failed();
    });
    if (!read) return unexpected<Error>(std::move(read.error()));
    return reader.finish();
}

// ---------------------------------------------------------------------------
// Writing.

namespace {

template <class Integer>
void append_value(std::string& out, Integer value) {
    std::array<char, 16> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
}

void append_value(std::string& out, bool value) { out += value ? "true" : "false"; }

void append_record(std::string& out, const SavedWindowState& state) {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        out += "    \"";
        out += kFields[i].name;
        out += "\": ";
        std::visit([&](auto member) { append_value(out, state.*member); }, kFields[i].member);
        out += i + 1 < kFields.size() ? ",\n" : "\n";
    }
}

}  // namespace

std::string format_window_state_table(const WindowStateTable& table) {
    if (table.empty()) return "{}";
    std::string out = "{\n";
    bool first = true;
    for (const auto& [label, state] : table) {
        if (!first) out += ",\n";
        first = false;
        out += "  ";
        append_json_string(out, label);
        out += ": {\n";
        append_record(out, state);
        out += "  }";
    }
    out += "\n}";
    return out;
}

}  // namespace orv::desktop
