// Unicode Normalization Form C (UAX #15), for UTS #46: the mapped domain is
// normalized, and a Punycode label must decode to text already in NFC.
#pragma once

#include <string>
#include <string_view>

namespace orv::url::detail {

// Replaces `text` by its NFC. Text that passes the NFC quick check is left
// alone; otherwise `scratch` holds the work and its memory can be reused.
// Linear in the length of `text` but for reordering long runs of combining
// marks, which is n log n.
void to_nfc(std::u32string& text, std::u32string& scratch);

// Whether `text` is in NFC.
bool is_nfc(std::u32string_view text);

}  // namespace orv::url::detail
