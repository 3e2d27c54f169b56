// Conformance: every case of the URL Standard's shared test data
// (web-platform-tests url/resources/urltestdata.json and toascii.json), one
// GoogleTest case each, checked the way the WPT harness checks them.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "url/url.hpp"

namespace {

using nlohmann::json;
using orv::url::ParseError;
using orv::url::Url;

// Reads two JSON arrays, turns their objects into test parameters, and compares what the URL
// parser and the domain-to-ASCII function return with the fields stored in each object. A data
// file is read once, on first use, and kept for the whole run; a Case holds its own copy of its
// object. Fields a case must have are read with at(), which throws when one is absent and so fails
// that test; optional ones go through value() or contains(). The form-encoding helpers serve only
// the "searchParams" comparison.
json load(const char* name) {
    const std::string path = std::string(ORV_TESTDATA_DIR) + "/wpt-url/" + name;
    std::ifstream file(path, std::ios::binary);
    if (!file) return json::array();  // the Loads test below reports it
    std::stringstream text;
    text << file.rdbuf();
    return json::parse(text.str());
}

struct Case {
    // Counts the skipped strings too, so the numbers have gaps: an object after one leading string
    // is case 1, not 0.
    std::size_t index;  // position in the file, for the test name
    json data;
};

// The objects of a test file; bare strings are comments.
std::vector<Case> cases_of(const json& file) {
    std::vector<Case> out;
    for (std::size_t i = 0; i < file.size(); ++i)
        if (file[i].is_object()) out.push_back({i, file[i]});
    return out;
}

const json& url_test_data() {
    static const json data = load("urltestdata.json");
    return data;
}
const json& toascii_data() {
    static const json data = load("toascii.json");
    return data;
}

orv::expected<Url, ParseError> parse_case(const json& c) {
    const std::string input = c.at("input").get<std::string>();
    // A null base means parsing with no base at all, which is not the same as passing an empty
    // one.
    if (c.at("base").is_null()) return orv::url::parse(input);
    // The temporary string behind the view lives until the end of this full expression, so it
    // outlasts the call.
    return orv::url::parse(input, std::string_view(c.at("base").get<std::string>()));
}

// application/x-www-form-urlencoded, as URLSearchParams reads a query and
// writes it back; enough to check the "searchParams" field of a few cases.
std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // An incomplete or non-hex escape such as "%4" or "%zz" is copied through unchanged. The
        // casts matter because isxdigit is undefined for a negative char.
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            // Together with the loop's own ++i this steps over all three characters of the escape.
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}
std::string form_encode(std::string_view s) {
    std::string out;
    // Unsigned, so that bytes above 0x7F give valid indexes below: 0xC3 becomes hex[12] and
    // hex[3], "%C3".
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out += {'%', hex[c >> 4], hex[c & 15]};
        }
    }
    return out;
}
// Takes the query without its "?", which would otherwise be encoded as "%3F" in the first name.
// For example "a+b=%2B&&c" comes back as "a+b=%2B&c=": the empty piece is dropped and a name
// without "=" gets an empty value.
std::string search_params_round_trip(std::string_view query) {
    std::string out;
    std::size_t start = 0;
    // start may equal size(), as after a trailing "&"; the piece is then empty and skipped, and
    // the next start ends the loop.
    while (start <= query.size()) {
        std::size_t amp = query.find('&', start);
        if (amp == std::string_view::npos) amp = query.size();
        std::string pair(query.substr(start, amp - start));
        start = amp + 1;
        if (pair.empty()) continue;
        // Must come before percent-decoding, or a "+" that came from "%2B" would turn into a space
        // as well.
        for (char& c : pair)
            if (c == '+') c = ' ';
        // Only the first "=" separates, so later ones belong to the value. With none, eq is npos
        // and substr(0, eq) takes the whole piece as the name.
        const std::size_t eq = pair.find('=');
        const std::string name = percent_decode(std::string_view(pair).substr(0, eq));
        const std::string value = eq == std::string::npos ? "" : percent_decode(std::string_view(pair).substr(eq + 1));
        if (!out.empty()) out.push_back('&');
        out += form_encode(name) + "=" + form_encode(value);
    }
    return out;
}

std::string name_of(const ::testing::TestParamInfo<Case>& info) {
    return "case_" + std::to_string(info.param.index);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// failures then show the JSON.
void PrintTo(const Case& c, std::ostream* os) { *os << c.data.dump(); }

// ---- urltestdata.json --------------------------------------------------------

class UrlTestData : public ::testing::TestWithParam<Case> {};

TEST_P(UrlTestData, Parses) {
    const json& c = GetParam().data;
    const auto result = parse_case(c);

    if (c.value("failure", false)) {
        EXPECT_FALSE(result.has_value()) << "parsed as " << (result ? result->href() : "");
        if (!c.at("base").is_null()) return;
        // Text that fails without a base also fails as a base.
        EXPECT_FALSE(orv::url::parse("about:blank", std::string_view(c.at("input").get<std::string>())).has_value());
        // "relativeTo" marks the failures that some base makes valid.
        const std::string input = c.at("input").get<std::string>();
        const auto against = [&](std::string_view base) { return orv::url::parse(input, base).has_value(); };
        const std::string relative_to = c.value("relativeTo", "");
        if (relative_to == "any-base") {
            // "sc:opaque" has no slash after its scheme, so its path is opaque and only a fragment
            // such as "#x" can resolve against it.
            EXPECT_TRUE(against("sc:opaque"));
            EXPECT_TRUE(against("https://example.org/"));
        } else if (relative_to == "non-opaque-path-base") {
            EXPECT_FALSE(against("sc:opaque"));
            // One scheme is enough: "https:" resolves against an https base but fails against an
            // http one.
            EXPECT_TRUE(against("http://example.org/") || against("https://example.org/"));
        } else {
            EXPECT_FALSE(against("http://example.org/"));
            EXPECT_FALSE(against("https://example.org/"));
        }
        return;
    }

    // ASSERT leaves the test here, before *result is used; the message, with its error(), is
    // evaluated only on failure.
    ASSERT_TRUE(result.has_value()) << "failed: " << orv::url::describe(result.error());
    const Url& url = *result;
    EXPECT_EQ(url.href(), c.at("href").get<std::string>());
    if (c.contains("origin")) {
        EXPECT_EQ(url.origin().serialize(), c.at("origin").get<std::string>());
    }
    EXPECT_EQ(url.protocol(), c.at("protocol").get<std::string>());
    EXPECT_EQ(url.username(), c.at("username").get<std::string>());
    EXPECT_EQ(url.password(), c.at("password").get<std::string>());
    EXPECT_EQ(url.host(), c.at("host").get<std::string>());
    EXPECT_EQ(url.hostname(), c.at("hostname").get<std::string>());
    EXPECT_EQ(url.port(), c.at("port").get<std::string>());
    EXPECT_EQ(url.pathname(), c.at("pathname").get<std::string>());
    EXPECT_EQ(url.search(), c.at("search").get<std::string>());
    EXPECT_EQ(url.hash(), c.at("hash").get<std::string>());
    if (c.contains("searchParams")) {
        EXPECT_EQ(search_params_round_trip(url.query()), c.at("searchParams").get<std::string>());
    }

    // The serialization is a fixed point of the parser.
    const auto again = orv::url::parse(url.href());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->href(), url.href());
}

INSTANTIATE_TEST_SUITE_P(Wpt, UrlTestData, ::testing::ValuesIn(cases_of(url_test_data())), name_of);

// ---- toascii.json --------------------------------------------------------------

class ToAsciiData : public ::testing::TestWithParam<Case> {};

TEST_P(ToAsciiData, DomainToAscii) {
    const json& c = GetParam().data;
    const std::optional<std::string> result = orv::url::domain_to_ascii(c.at("input").get<std::string>());
    if (c.at("output").is_null()) {
        EXPECT_FALSE(result.has_value()) << "gave " << result.value_or("");
    } else {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.at("output").get<std::string>());
    }
}

// As the WPT harness does it: the input as the host of an https URL.
TEST_P(ToAsciiData, UrlHost) {
    const json& c = GetParam().data;
    const std::string input = c.at("input").get<std::string>();
    // The "/x" marks where the host should end: an input that ran on into the path would change
    // the pathname checked below.
    const auto url = orv::url::parse("https://" + input + "/x");
    if (c.at("output").is_null()) {
        EXPECT_FALSE(url.has_value()) << "parsed as " << (url ? url->href() : "");
        return;
    }
    const std::string output = c.at("output").get<std::string>();
    ASSERT_TRUE(url.has_value()) << orv::url::describe(url.error());
    // No port is written into the URL, so host and hostname must agree.
    EXPECT_EQ(url->host(), output);
    EXPECT_EQ(url->hostname(), output);
    EXPECT_EQ(url->pathname(), "/x");
    EXPECT_EQ(url->href(), "https://" + output + "/x");
}

INSTANTIATE_TEST_SUITE_P(Wpt, ToAsciiData, ::testing::ValuesIn(cases_of(toascii_data())), name_of);

// Guards against a missing or truncated data file silently running nothing,
// and keeps the lists above honest: every entry names a case in the data.
TEST(WptData, Loads) {
    // Counts objects only, not the comment strings, and must be updated whenever the data file
    // gains or loses a case. An unreadable file gives 0 here.
    EXPECT_EQ(cases_of(url_test_data()).size(), 891u);
    EXPECT_EQ(cases_of(toascii_data()).size(), 87u);
}

}  // namespace
