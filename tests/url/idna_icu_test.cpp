// Our UTS #46 against ICU's: every code point in a few positions, and a set
// of random domains (seeded, so a failure reproduces), must give the same
// ASCII host or both fail.
//
// ICU 72 (Debian 12) carries Unicode 15.0 data, older than the mapping our
// tables follow (src/url/idna_mapping_updates.txt). ICU's side gets that
// file's changes the way the URL parser used to apply them before calling
// ICU: each listed code point in the input is rewritten to its new mapping
// (or dropped when it is now ignored). With that, the two must agree on every
// input; the cases where they still may not are listed with their reasons at
// `known_difference`.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/url/utf8.hpp"
#include "url/idna.hpp"
#include "url/punycode.hpp"

namespace {

using orv::url::test::code_points;
using orv::url::test::utf8;

// ---- ICU's side ---------------------------------------------------------------

// Code point -> its newer mapping in UTF-8 ("" when now ignored), read from
// the same file the table generator lays over Debian's mapping table.
std::map<char32_t, std::string> read_mapping_updates() {
    std::map<char32_t, std::string> updates;
    std::ifstream file(std::string(ORV_SOURCE_DIR) + "/src/url/idna_mapping_updates.txt");
    std::string line;
    while (std::getline(file, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string range, status, mapping;
        if (!std::getline(fields, range, ';') || !std::getline(fields, status, ';')) continue;
        std::getline(fields, mapping, ';');
        const std::size_t dots = range.find("..");
        const auto first = static_cast<char32_t>(std::stoul(range.substr(0, dots), nullptr, 16));
        const auto last =
            dots == std::string::npos ? first : static_cast<char32_t>(std::stoul(range.substr(dots + 2), nullptr, 16));
        std::string replacement;
        if (status.find("mapped") != std::string::npos) {
            std::istringstream cps(mapping);
            std::string cp;
            while (cps >> cp) orv::append_utf8(replacement, static_cast<char32_t>(std::stoul(cp, nullptr, 16)));
        }
        for (char32_t c = first; c <= last; ++c) updates[c] = replacement;
    }
    return updates;
}

const std::map<char32_t, std::string>& mapping_updates() {
    static const std::map<char32_t, std::string> updates = read_mapping_updates();
    return updates;
}

const UIDNA* icu_uts46() {
    static const UIDNA* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
        return U_SUCCESS(status) ? idna : nullptr;
    }();
    return instance;
}

// VerifyDnsLength=false and CheckHyphens=false: ICU reports these regardless.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

std::optional<std::string> icu_to_ascii(std::u32string_view domain) {
    std::string input;
    for (char32_t c : domain) {
        const auto update = mapping_updates().find(c);
        if (update != mapping_updates().end())
            input += update->second;
        else
            orv::append_utf8(input, c);
    }
    std::string out(input.size() * 4 + 64, '\0');
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(icu_uts46(), input.data(), static_cast<int32_t>(input.size()),
                                                  out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// ---- Ours -----------------------------------------------------------------------

std::optional<std::string> our_to_ascii(std::u32string_view domain) {
    std::string out;
    if (!orv::url::detail::uts46_to_ascii(utf8(domain), out)) return std::nullopt;
    return out;
}

// The Punycode form of `label`, as code points.
std::u32string punycode(std::u32string_view label) {
    std::string ascii;
    orv::url::detail::punycode::encode(label, ascii);
    return std::u32string(ascii.begin(), ascii.end());
}

// ---- Comparison -----------------------------------------------------------------

std::string describe(const std::optional<std::string>& result) { return result ? '"' + *result + '"' : "failure"; }

// At most 300 characters of a message, and how long it was.
std::string shorten(const std::string& text) {
    if (text.size() <= 300) return text;
    return text.substr(0, 300) + "... (" + std::to_string(text.size()) + " characters)";
}

struct PunycodeLabel {
    std::string_view ascii;  // with "xn--"
    std::u32string decoded;  // empty when it does not decode
};

// The labels of `host` that begin with "xn--".
std::vector<PunycodeLabel> punycode_labels(std::string_view host) {
    std::vector<PunycodeLabel> out;
    while (!host.empty()) {
        const std::string_view label = host.substr(0, host.find('.'));
        host.remove_prefix(std::min(host.size(), label.size() + 1));
        if (label.substr(0, 4) != "xn--") continue;
        std::u32string decoded;
        if (!orv::url::detail::punycode::decode(std::u32string(label.begin() + 4, label.end()), decoded))
            decoded.clear();
        out.push_back({label, std::move(decoded)});
    }
    return out;
}

// ICU's own limits on Punycode: it encodes labels of up to 1000 code points
// and decodes labels of up to 2000 characters after "xn--".
constexpr std::size_t kIcuEncodeLimit = 1000, kIcuDecodeLimit = 2000;

// The two classes of difference allowed, both where ICU departs from UTS #46
// as the URL Standard uses it:
//
// - UTS #46 since Unicode 15.1 has a validity criterion for CheckHyphens=false:
//   a label must not begin with "xn--". It matters for a Punycode label that
//   decodes to one ("xn--xn--..."). ICU 72 predates it and reports only the
//   hyphen error that the URL Standard's options mask, so it keeps such a host
//   where we fail it.
// - Labels beyond ICU's Punycode limits, which UTS #46 does not have (with
//   VerifyDnsLength=false it limits nothing): ICU fails a host that we
//   convert. Where ICU can still decode our labels, it must take our host back
//   unchanged.
bool known_difference(const std::optional<std::string>& ours, const std::optional<std::string>& icu) {
    if (!ours && icu) {
        for (const PunycodeLabel& label : punycode_labels(*icu))
            if (label.decoded.substr(0, 4) == U"xn--") return true;
        return false;
    }
    if (ours && !icu) {
        bool beyond = false, decodable = true;
        for (const PunycodeLabel& label : punycode_labels(*ours)) {
            if (label.ascii.size() > 4 + kIcuDecodeLimit) decodable = false;
            beyond |= !decodable || label.decoded.size() > kIcuEncodeLimit;
        }
        return beyond && (!decodable || icu_to_ascii(std::u32string(ours->begin(), ours->end())) == ours);
    }
    return false;
}

// Runs `domains` through both and reports the first few disagreements.
// Returns how many domains both turned into a host.
std::size_t expect_same(const std::vector<std::u32string>& domains) {
    EXPECT_NE(icu_uts46(), nullptr);
    EXPECT_FALSE(mapping_updates().empty()) << "src/url/idna_mapping_updates.txt not read";
    if (icu_uts46() == nullptr) return 0;
    std::size_t differences = 0, hosts = 0;
    for (const std::u32string& domain : domains) {
        const auto ours = our_to_ascii(domain);
        const auto icu = icu_to_ascii(domain);
        if (ours == icu) {
            hosts += ours.has_value();
            continue;
        }
        if (known_difference(ours, icu)) continue;
        if (++differences <= 20)
            ADD_FAILURE() << shorten(code_points(domain)) << ": ours " << shorten(describe(ours)) << ", ICU "
                          << shorten(describe(icu));
    }
    EXPECT_EQ(differences, 0u) << "of " << domains.size() << " domains";
    return hosts;
}

bool is_scalar_value(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// Every code point alone in a label and between letters; the assigned ones
// also in a Punycode label, in a right-to-left label, and on either side of a
// zero width non-joiner between dual-joining letters. (Unassigned code points
// are disallowed, which the first two show; the other forms would only
// repeat it, at some cost under the sanitizers.) One test per plane group, so
// a failure says where.
void every_code_point(char32_t first, char32_t last) {
    std::vector<std::u32string> domains;
    for (char32_t c = first; c <= last; ++c) {
        if (!is_scalar_value(c)) continue;
        const std::u32string cp(1, c);
        domains.push_back(cp + U".com");
        domains.push_back(U"a" + cp + U"b.com");
        if (!u_isdefined(static_cast<UChar32>(c))) continue;
        domains.push_back(U"xn--" + punycode(U"a" + cp) + U".com");
        domains.push_back(U"\u05D0" + cp + U".com");
        domains.push_back(U"\u0628" + cp + U"\u200C\u0628.com");
        domains.push_back(U"\u0628\u200C" + cp + U"\u0628.com");
    }
    const std::size_t hosts = expect_same(domains);
    EXPECT_GT(hosts, domains.size() / 50);  // a comparison of failures alone would prove little
}

TEST(Uts46AgainstIcu, BasicMultilingualPlane) { every_code_point(0, 0xFFFF); }
TEST(Uts46AgainstIcu, SupplementaryPlanes) { every_code_point(0x10000, 0x10FFFF); }

// Code points grouped by what the rules look at, so that random domains meet
// the rules' corners often: each Bidi class, each joining type, combining
// classes (viramas apart), Hangul jamo, what NFC may compose, the separators
// and the code points whose mapping changed.
std::vector<std::vector<char32_t>> code_point_pools() {
    std::map<std::string, std::vector<char32_t>> pools;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (!is_scalar_value(c) || !u_isdefined(static_cast<UChar32>(c))) continue;
        const auto cp = static_cast<UChar32>(c);
        pools["bidi" + std::to_string(u_charDirection(cp))].push_back(c);
        pools["joining" + std::to_string(u_getIntPropertyValue(cp, UCHAR_JOINING_TYPE))].push_back(c);
        const int ccc = u_getCombiningClass(cp);
        if (ccc == 9) pools["virama"].push_back(c);
        else if (ccc != 0) pools["ccc" + std::to_string(ccc % 4)].push_back(c);
        if (u_getIntPropertyValue(cp, UCHAR_NFC_QUICK_CHECK) != UNORM_YES) pools["nfc-qc"].push_back(c);
        if (u_getIntPropertyValue(cp, UCHAR_HANGUL_SYLLABLE_TYPE) != U_HST_NOT_APPLICABLE) pools["hangul"].push_back(c);
    }
    pools["ascii"] = {U'a', U'b', U'z', U'0', U'9', U'-', U'A', U'X', U'N', U'x', U'n'};
    pools["joiners"] = {0x200C, 0x200D};
    pools["dots"] = {U'.', 0x3002, 0xFF0E, 0xFF61};
    pools["updated"] = {};
    for (const auto& [c, mapping] : mapping_updates()) pools["updated"].push_back(c);
    std::vector<std::vector<char32_t>> out;
    for (auto& [name, pool] : pools) out.push_back(std::move(pool));
    return out;
}

std::vector<std::u32string> random_domains(std::uint32_t seed, std::size_t count) {
    const std::vector<std::vector<char32_t>> pools = code_point_pools();
    std::mt19937 random(seed);
    const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const auto random_code_point = [&]() -> char32_t {
        if (below(3) != 0) return U'a' + static_cast<char32_t>(below(26));
        if (below(8) == 0) {  // anything at all
            char32_t c;
            do c = static_cast<char32_t>(below(0x110000)); while (!is_scalar_value(c));
            return c;
        }
        const std::vector<char32_t>& pool = pools[below(pools.size())];
        return pool[below(pool.size())];
    };
    const auto random_label = [&] {
        std::u32string label;
        for (std::size_t n = below(7); n > 0; --n) label += random_code_point();
        return label;
    };
    static constexpr char32_t kPunycodeDigits[] = U"abcdefghijklmnopqrstuvwxyz0123456789-";

    std::vector<std::u32string> domains;
    for (std::size_t i = 0; i < count; ++i) {
        std::u32string domain;
        for (std::size_t labels = 1 + below(4); labels > 0; --labels) {
            switch (below(6)) {
                case 0: {  // a Punycode label of random text, sometimes damaged or nested
                    std::u32string encoded = punycode((below(8) == 0 ? U"xn--" : U"") + random_label());
                    if (!encoded.empty() && below(3) == 0) encoded[below(encoded.size())] = kPunycodeDigits[below(37)];
                    domain += (below(4) == 0 ? U"XN--" : U"xn--") + encoded;
                    break;
                }
                case 1: {  // "xn--" and random digits
                    domain += U"xn--";
                    for (std::size_t n = below(10); n > 0; --n) domain += kPunycodeDigits[below(37)];
                    break;
                }
                default:
                    domain += random_label();
            }
            if (labels > 1) domain += below(4) == 0 ? random_code_point() : U'.';
        }
        domains.push_back(std::move(domain));
    }
    return domains;
}

TEST(Uts46AgainstIcu, RandomDomains) {
    const std::vector<std::u32string> domains = random_domains(20240611, 300000);
    const std::size_t hosts = expect_same(domains);
    EXPECT_GT(hosts, domains.size() / 5);
}

// Long labels take the Punycode paths that ordinary ones never reach (and
// that would be quadratic done the plain way): up to ICU's limits they must
// agree, both ways; beyond them, see known_difference.
TEST(Uts46AgainstIcu, LongLabels) {
    std::mt19937 random(46);
    const auto below = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
    std::vector<std::u32string> domains;
    for (const std::size_t length : {std::size_t{100}, kIcuEncodeLimit, std::size_t{10000}, std::size_t{60000}}) {
        for (const std::uint32_t spread : {2u, 50u, 20000u}) {
            std::u32string label;
            for (std::size_t i = 0; i < length; ++i)
                label += below(3) == 0 ? U'a' + below(26) : (spread > 1000 ? 0x4E00 : 0x0430) + below(spread);
            domains.push_back(label + U".com");
        }
    }
    EXPECT_EQ(expect_same(domains), 6u) << "the labels within ICU's limit";
    std::vector<std::u32string> encoded;
    std::size_t within_limit = 0;
    for (const std::u32string& domain : domains) {
        const std::optional<std::string> ascii = our_to_ascii(domain);
        ASSERT_TRUE(ascii.has_value());
        within_limit += ascii->find('.') <= 4 + kIcuDecodeLimit;
        encoded.push_back(std::u32string(ascii->begin(), ascii->end()) + U".\u00E9");
    }
    EXPECT_EQ(expect_same(encoded), within_limit);
    EXPECT_GE(within_limit, 5u);
}

TEST(Uts46AgainstIcu, KnownDifferencesAreNarrow) {
    // A Punycode label that decodes to a label beginning with "xn--".
    const std::u32string nested = U"\u00FC.xn--" + punycode(U"xn--\u00FC");
    EXPECT_EQ(our_to_ascii(nested), std::nullopt);
    EXPECT_TRUE(known_difference(our_to_ascii(nested), icu_to_ascii(nested)));
    EXPECT_FALSE(known_difference(std::nullopt, icu_to_ascii(U"\u00FC.xn--" + punycode(U"axn--\u00FC"))));

    // A label of more than 1000 code points.
    std::u32string label(kIcuEncodeLimit + 1, U'a');
    label[0] = U'\u00E9';
    ASSERT_TRUE(our_to_ascii(label).has_value());
    EXPECT_TRUE(known_difference(our_to_ascii(label), icu_to_ascii(label)));
    label.pop_back();
    EXPECT_EQ(our_to_ascii(label), icu_to_ascii(label));
    EXPECT_FALSE(known_difference(std::string("xn--9ca"), std::nullopt)) << "a short label is no excuse";

    EXPECT_FALSE(known_difference(std::string("a"), std::string("a")));
}

}  // namespace
