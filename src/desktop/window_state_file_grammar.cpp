#include "desktop/window_state_file_grammar.hpp"

#include <limits>

#include "desktop/window_state_file_fields.hpp"

namespace orv::desktop::state_file {
namespace {

constexpr std::uint16_t kAllFieldsSeen = (1u << 10) - 1;  // one bit per field
constexpr std::size_t kScaleField = 10;                    // after the ten, in `seen_` and `field_`

// ---------------------------------------------------------------------------
// Fitting a value into a field.

bool store(std::uint32_t& out, const Token& token) {
    if (token.kind != TokenKind::Number || !token.number.integral) return false;
    const NumberValue& n = token.number;
    if (n.negative && n.magnitude != 0) return false;  // "-0" is zero
    // Checked before the cast, which would turn 4294967296 into 0.
    if (n.magnitude > std::numeric_limits<std::uint32_t>::max()) return false;
    out = static_cast<std::uint32_t>(n.magnitude);
    return true;
}

bool store(std::int32_t& out, const Token& token) {
    if (token.kind != TokenKind::Number || !token.number.integral) return false;
    const NumberValue& n = token.number;
    // The negative side reaches one further: -2147483648 passes, while 2147483648 is refused.
    const std::uint64_t limit = n.negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    if (n.magnitude > limit) return false;
    // Negated in 64 bits, because 2147483648 has no positive 32-bit form.
    const auto magnitude = static_cast<std::int64_t>(n.magnitude);
    out = static_cast<std::int32_t>(n.negative ? -magnitude : magnitude);
    return true;
}

// Only the two JSON literals count; a number such as 1 is not taken for true.
bool store(bool& out, const Token& token) {
    if (token.kind != TokenKind::True && token.kind != TokenKind::False) return false;
    out = token.kind == TokenKind::True;
    return true;
}

bool store_field(SavedWindowState& state, std::size_t index, const Token& token) {
    if (index == kScaleField) return store(state.scale, token) && state.scale != 0;
    return std::visit([&](auto member) { return store(state.*member, token); }, kFields[index].member);
}

}  // namespace

bool Grammar::accept(const Token& token) {
    // Has to come first: inside an ignored container expect_ still stands at Value and would judge
    // nested tokens as parts of the record.
    if (!skip_stack_.empty()) return skip(token);
    const TokenKind kind = token.kind;
    switch (expect_) {
        case Expect::TopOpen:
            if (kind != TokenKind::BeginObject) return fault("the file must hold a JSON object");
            expect_ = Expect::LabelOrClose;
            return true;
        // Holds only right after the opening brace, so an empty object is an empty table. After a
        // comma the state is Label, which refuses a closing brace and with it a trailing comma.
        // Keys and array items follow the same pattern.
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
    // Each case above returns, so this is reached only if expect_ holds no listed value.
    return fault("unexpected token");
}

bool Grammar::begin_label(const Token& token) {
    if (token.kind != TokenKind::String) return fault("expected a window label");
    // Caught here because the emplace in store_record would silently keep the first record.
    if (table_.find(token.text) != table_.end()) return fault("window label repeated");
    label_.assign(token.text);
    expect_ = Expect::LabelColon;
    return true;
}

bool Grammar::begin_record(const Token& token) {
    // Back to the defaults, so that nothing carries over from the previous record.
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
    if (!field_ && pixels_ == StatePixels::Logical && token.text == kScaleName) field_ = kScaleField;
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
    if ((seen_ & kAllFieldsSeen) != kAllFieldsSeen) return fault("a record lacks a key");
    return store_record();
}

bool Grammar::array_item(const Token& token) {
    // Tested before store_field, which uses items_ as an index into kFields; at ten it would run
    // past the end.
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
    // begin_label has ruled out a duplicate, so this inserts. The moved-from label has an
    // unspecified value, hence the clear.
    table_.emplace(std::move(label_), record_);
    label_.clear();
    expect_ = Expect::RecordCommaOrClose;
    return true;
}

// An ignored key's value is checked as JSON and dropped.
bool Grammar::skip_value(const Token& token) {
    if (is_scalar(token.kind)) {
        // With an empty stack the scalar was the whole ignored value and the record goes on;
        // otherwise it was one element of an open container.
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
    // True stands for an object and false for an array; skip reads the top to know which bracket
    // may close it.
    skip_stack_.push_back(object);
    skip_expect_ = object ? SkipExpect::KeyOrClose : SkipExpect::ValueOrClose;
    return true;
}

// For an ignored value [{"a": 1}] the stack grows to false, true. The brace pops true and the
// array goes on; the bracket pops false, and the empty stack hands control back to expect_.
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
    // back() needs a non-empty stack, which accept has tested before calling.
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
            // An object's first key gets here by falling through. After a comma the state is Key,
            // so a closing brace is refused.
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
            // The bracket must match the innermost container, so [1} is a fault.
            if ((in_object && kind == TokenKind::EndObject) || (!in_object && kind == TokenKind::EndArray)) {
                return skip_close();
            }
            return fault("expected ',' or the end of a container");
    }
    return fault("unexpected token");
}

}  // namespace orv::desktop::state_file
