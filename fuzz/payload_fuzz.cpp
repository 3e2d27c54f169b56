// parse_payload() takes any bytes; what it gives back is rebuilt by
// build_payload() and build_fields() into the same hand-off, and cut_payload()
// shortens that text to a prefix that is still whole UTF-8 characters.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "single_instance/payload.hpp"

namespace {

// A broken property is a crash, which is how libFuzzer records a finding.
void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orv::single_instance;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const HandOff parsed = parse_payload(bytes);
    const std::string rebuilt = build_payload(parsed.working_directory, parsed.arguments);

    // Parsed pieces are valid UTF-8 without bars or zero bytes, and the ids
    // kept are valid ones, so they always come back unchanged.
    check(parse_payload(rebuilt + build_fields(parsed.startup)) == parsed);
    check(orv::shell::valid_startup_id(parsed.startup.desktop_startup_id) || parsed.startup.desktop_startup_id.empty());
    check(orv::shell::valid_startup_id(parsed.startup.activation_token) || parsed.startup.activation_token.empty());
    check(rebuilt.back() == '\0' && rebuilt.find('\0') == rebuilt.size() - 1);

    // Text that needed no repair is rebuilt byte for byte.
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    if (text.size() == bytes.size() && orv::repair_utf8(text) == text) {
        check(rebuilt == std::string(text) + '\0');
    }

    // Any bound: a prefix of the text, at most three bytes short of the bound
    // (one character), still valid UTF-8, still ended by the zero byte.
    const std::size_t bound = 1 + size % rebuilt.size();
    const std::string cut = cut_payload(rebuilt, bound);
    check(cut.size() <= bound && cut.size() + 3 >= bound && cut.back() == '\0');
    check(rebuilt.compare(0, cut.size() - 1, cut, 0, cut.size() - 1) == 0);
    check(orv::is_valid_utf8(std::string_view(cut).substr(0, cut.size() - 1)));
    return 0;
}
