// Fuzzes the URL parser: no input may crash it, and a serialization must parse
// back to itself, alone and against fixed bases. domain_to_ascii must give
// ASCII that it maps to itself again. Punycode must decode what it encodes.
//
// Input layout: the whole input is a URL. If it holds a 0xFE byte, the part
// before it is also parsed as a base for the part after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/punycode.hpp"
#include "url/url.hpp"

namespace {

using orv::url::Url;

// A broken property is a crash, which is how libFuzzer records a finding.
void require(bool condition) {
    if (!condition) std::abort();
}

// The getters are consistent views of the serialization.
void check_getters(const Url& url) {
    const std::string& href = url.href();
    require(!href.empty());
    require(href.rfind(url.protocol(), 0) == 0);
    require(url.protocol().size() == url.scheme().size() + 1);
    require(href.find(url.pathname()) != std::string::npos);
    if (url.has_host()) require(href.find(url.host()) != std::string::npos);
    if (!url.search().empty()) require(url.search().front() == '?');
    if (!url.hash().empty()) require(url.hash().front() == '#');
    // Printable ASCII only; a space survives in opaque paths ("a: b").
    for (char c : href) require(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
    (void)url.origin().serialize();
}

// The serialization is a fixed point of the parser.
void check_round_trip(const orv::expected<Url, orv::url::ParseError>& result) {
    if (!result) {
        require(!orv::url::describe(result.error()).empty());
        return;
    }
    check_getters(*result);
    const auto again = orv::url::parse(result->href());
    require(again.has_value());
    require(again->href() == result->href());
    require(again->pathname() == result->pathname());
    require(again->hostname() == result->hostname());
}

const Url& fixed_base(int which) {
    static const Url bases[] = {
        *orv::url::parse("https://user:pw@base.example:8443/a/b/c?q=1#f"),
        *orv::url::parse("file:///C:/dir/file.txt"),
        *orv::url::parse("sc://host/x/y"),
        *orv::url::parse("web+demo:/.//p/q"),
    };
    return bases[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    check_round_trip(orv::url::parse(input));
    for (int i = 0; i < 4; ++i) check_round_trip(orv::url::parse(input, &fixed_base(i)));

    const std::size_t split = input.find('\xFE');
    if (split != std::string_view::npos) {
        const auto base = orv::url::parse(input.substr(0, split));
        if (base) check_round_trip(orv::url::parse(input.substr(split + 1), &*base));
    }

    if (const auto ascii = orv::url::domain_to_ascii(input)) {
        for (char c : *ascii) require(static_cast<unsigned char>(c) < 0x80);
        require(orv::url::domain_to_ascii(*ascii) == ascii);
    }

    // The bytes as code points U+0000..U+00FF, through Punycode and back; and
    // as Punycode to decode.
    const std::u32string code_points(data, data + size);
    std::u32string decoded;
    (void)orv::url::detail::punycode::decode(code_points, decoded);
    std::string encoded;
    if (orv::url::detail::punycode::encode(code_points, encoded)) {
        decoded.clear();
        require(orv::url::detail::punycode::decode(std::u32string(encoded.begin(), encoded.end()), decoded));
        require(decoded == code_points);
    }
    return 0;
}
