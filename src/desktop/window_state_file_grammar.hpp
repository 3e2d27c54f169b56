// The structure of the window-state file, one token at a time: a top-level
// object of labelled records, each an object with the ten keys (others are
// checked as JSON and dropped) or an array of ten values in field order, each
// value fitting its field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/window_state.hpp"
#include "desktop/window_state_file_json.hpp"

namespace orv::desktop::state_file {

class Grammar final : public TokenSink {
public:
    // With logical pixels, "scale" is a member of a record; otherwise a key
    // like any other unknown one.
    explicit Grammar(StatePixels pixels = StatePixels::Physical) : pixels_(pixels) {}

    bool accept(const Token& token) override;
    const std::string& error() const override { return error_; }

    // True once the top-level object has been closed.
    bool complete() const { return expect_ == Expect::Nothing; }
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

    StatePixels pixels_;
    Expect expect_ = Expect::TopOpen;
    WindowStateTable table_;
    std::string label_;
    SavedWindowState record_;
    std::optional<std::size_t> field_;  // the field whose value comes next; empty for an ignored key
    std::uint16_t seen_ = 0;            // one bit per field of an object record, and one for the scale
    std::size_t items_ = 0;             // values so far in an array record
    std::vector<bool> skip_stack_;      // containers open inside an ignored value; true = object
    SkipExpect skip_expect_ = SkipExpect::Value;
    std::string error_;
};

}  // namespace orv::desktop::state_file
