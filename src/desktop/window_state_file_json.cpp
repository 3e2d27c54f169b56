/*
 * Runs a state machine over single bytes: feed() passes each byte to step(), which hands it to the
 * handler of the current state. A finished token goes through emit() to the sink, and a refusal
 * there ends in fault() just as a lexical error does. Failed is final, so later bytes are ignored.
 * The partial string, number or literal lives in members between bytes, and finish() must come
 * last because a number at the end of the input has no following byte to close it.
 */
#include "desktop/window_state_file_json.hpp"

#include "base/utf8.hpp"

namespace orv::desktop::state_file {
namespace {

// 2^33 lies above every 32-bit magnitude, so a number that stopped growing here still compares as
// out of range for a 32-bit field.
constexpr std::uint64_t kMagnitudeCeiling = std::uint64_t{1} << 33;

// UTF-16 writes a code point above 0xFFFF as a high unit followed by a low one; neither stands for
// a character alone.
bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void JsonTokenizer::feed(std::string_view piece) {
    for (const char c : piece) {
        if (state_ == State::Failed) return;
        step(static_cast<unsigned char>(c));
        // Advanced only after the step, so a fault raised inside it reports the zero-based
        // position of the byte being handled.
        ++offset_;
    }
}

bool JsonTokenizer::finish() {
    // Input ending in "12" still owes its Number token, while one ending in "-" or "1e" faults
    // here. Input without any tokens stays at Between and succeeds; whether the structure is
    // complete is for the sink to say.
    if (state_ == State::Number) end_number();
    if (state_ != State::Between && state_ != State::Failed) fault("unexpected end of the file");
    return state_ != State::Failed;
}

void JsonTokenizer::step(unsigned char b) {
    switch (state_) {
        case State::Between: return start_token(b);
        case State::String: return string_byte(b);
        case State::StringUtf8: return utf8_continuation(b);
        case State::Escape: return escape_byte(b);
        case State::UnicodeHex: return hex_digit(b);
        case State::LowBackslash:
            if (b != '\\') return fault("unpaired surrogate escape");
            state_ = State::LowU;
            return;
        case State::LowU:
            if (b != 'u') return fault("unpaired surrogate escape");
            begin_hex();
            return;
        case State::Number: return number_byte(b);
        case State::Literal: return literal_byte(b);
        case State::Failed: return;
    }
}

void JsonTokenizer::start_token(unsigned char b) {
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
    fault("unexpected character");
}

// Strings ---------------------------------------------------------------

void JsonTokenizer::string_byte(unsigned char b) {
    if (b == '"') {
        // The state changes before the token is emitted, because emit() may set Failed and a later
        // assignment would undo that. The token's text is a view of text_, which the next string
        // clears, so a sink that keeps it must copy it.
        state_ = State::Between;
        return emit({TokenKind::String, text_});
    }
    if (b == '\\') {
        state_ = State::Escape;
        return;
    }
    if (b < 0x20) return fault("control character in a string");
    if (b < 0x80) {
        text_ += static_cast<char>(b);
        return;
    }
    const Utf8Lead lead = utf8_lead(b);
    // ASCII was handled above, so a lead without continuation bytes is one that cannot start a
    // sequence.
    if (lead.continuation == 0) return fault("invalid UTF-8");
    text_ += static_cast<char>(b);
    utf8_remaining_ = lead.continuation;
    // The lead narrows the range of the second byte only: in UTF-8, 0xE0 must be followed by 0xA0
    // to 0xBF, which rules out overlong forms. utf8_continuation() then widens the range to 0x80
    // to 0xBF for the rest.
    utf8_low_ = lead.first_low;
    utf8_high_ = lead.first_high;
    state_ = State::StringUtf8;
}

void JsonTokenizer::utf8_continuation(unsigned char b) {
    if (b < utf8_low_ || b > utf8_high_) return fault("invalid UTF-8");
    text_ += static_cast<char>(b);
    utf8_low_ = 0x80;
    utf8_high_ = 0xBF;
    if (--utf8_remaining_ == 0) state_ = State::String;
}

void JsonTokenizer::escape_byte(unsigned char b) {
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
        default: return fault("invalid escape in a string");
    }
    text_ += decoded;
    state_ = State::String;
}

// Leaves high_surrogate_ alone, since the second escape of a pair also starts here and
// complete_unit() needs the first half.
void JsonTokenizer::begin_hex() {
    hex_digits_ = 0;
    unit_ = 0;
    state_ = State::UnicodeHex;
}

void JsonTokenizer::hex_digit(unsigned char b) {
    std::uint32_t value = 0;
    if (b >= '0' && b <= '9') {
        value = b - '0';
    } else if (b >= 'a' && b <= 'f') {
        value = b - 'a' + 10;
    } else if (b >= 'A' && b <= 'F') {
        value = b - 'A' + 10;
    } else {
        return fault("invalid \\u escape");
    }
    // Each digit shifts the earlier ones up by four bits: for "00e9" the unit goes 0, 0, 14, 233.
    unit_ = unit_ * 16 + value;
    if (++hex_digits_ == 4) complete_unit();
}

void JsonTokenizer::complete_unit() {
    if (high_surrogate_ != 0) {
        if (!is_low_surrogate(unit_)) return fault("unpaired surrogate escape");
        append_utf8(text_, 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (unit_ - 0xDC00));
        high_surrogate_ = 0;
    } else if (is_high_surrogate(unit_)) {
        high_surrogate_ = unit_;
        state_ = State::LowBackslash;
        return;
    } else if (is_low_surrogate(unit_)) {
        return fault("unpaired surrogate escape");
    } else {
        append_utf8(text_, unit_);
    }
    state_ = State::String;
}

// Literals --------------------------------------------------------------

void JsonTokenizer::begin_literal(std::string_view word, TokenKind kind) {
    literal_ = word;
    literal_kind_ = kind;
    // start_token() has already matched the first letter.
    literal_matched_ = 1;
    state_ = State::Literal;
}

void JsonTokenizer::literal_byte(unsigned char b) {
    if (b != static_cast<unsigned char>(literal_[literal_matched_])) return fault("invalid literal");
    // The token leaves with its last letter, without waiting for a delimiter: "truex" gives True
    // and then faults at the x.
    if (++literal_matched_ == literal_.size()) {
        state_ = State::Between;
        emit({literal_kind_});
    }
}

// Numbers ---------------------------------------------------------------

void JsonTokenizer::begin_number(unsigned char b) {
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

// The check comes before the multiplication, so the result stays below ten times the ceiling and
// cannot overflow 64 bits. For 99999999999 growth stops after ten digits, at 9999999999.
void JsonTokenizer::add_integer_digit(unsigned char b) {
    if (number_.magnitude < kMagnitudeCeiling) number_.magnitude = number_.magnitude * 10 + (b - '0');
}

// Advances the number by `b`; false when `b` is not part of it.
bool JsonTokenizer::extend_number(unsigned char b) {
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
        // No digit may follow a leading zero, so "01" ends the number 0 and starts a second
        // number, leaving the sink with two tokens in a row.
        case NumberState::Zero:
            if (b == '.') {
                number_state_ = NumberState::AfterDot;
            } else if (exponent) {
                number_state_ = NumberState::AfterE;
            } else {
                return false;
            }
            // A fraction or exponent makes the number non-integral whatever its value: 1.0 and 1e3
            // both do, each with magnitude 1, as only the digits before them are counted.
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

// A number has no closing mark, so the byte that ends it belongs to what follows and is handled
// again. In "12," the comma first emits 12 and then itself, unless the sink refused the number.
void JsonTokenizer::number_byte(unsigned char b) {
    if (extend_number(b)) return;
    end_number();
    if (state_ != State::Failed) start_token(b);
}

void JsonTokenizer::end_number() {
    // The other states end on a minus, a dot, an "e" or an exponent sign, each of which needs a
    // digit after it.
    const bool complete = number_state_ == NumberState::Zero || number_state_ == NumberState::Integer ||
                          number_state_ == NumberState::Fraction || number_state_ == NumberState::Exponent;
    if (!complete) return fault("malformed number");
    state_ = State::Between;
    Token token{TokenKind::Number};
    token.number = number_;
    emit(token);
}

void JsonTokenizer::emit(const Token& token) {
    // A refusal is placed at the byte that completed the token: the closing quote for a string,
    // but the byte after the last digit for a number.
    if (!sink_.accept(token)) fault(sink_.error());
}

void JsonTokenizer::fault(const std::string& message) {
    error_ = message + " at byte " + std::to_string(offset_);
    state_ = State::Failed;
}

}  // namespace orv::desktop::state_file
