// Heap allocations per parse, counted by a replacement operator new: an
// ordinary URL costs exactly one, the buffer of its serialization, however
// long its path and query and however many of its bytes are percent-encoded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_new.hpp"
#include "url/url.hpp"
#include "url_corpus.hpp"

namespace {

using orv::url::Url;

// Allocations made by parsing `input` (against `base`), the result included.
std::size_t allocations_of(std::string_view input, const Url* base = nullptr) {
    const std::size_t before = orv::testing::heap_allocations();
    {
        auto result = orv::url::parse(input, base);
        EXPECT_TRUE(result.has_value()) << input;
    }
    return orv::testing::heap_allocations() - before;
}

TEST(UrlAllocations, CounterCounts) {
    const std::size_t before = orv::testing::heap_allocations();
    auto* p = new std::string(100, 'x');
    delete p;
    EXPECT_EQ(orv::testing::heap_allocations() - before, 2u);
}

TEST(UrlAllocations, OneForEachRealisticUrl) {
    orv::url_testing::Rng rng(7);
    std::size_t other = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string url = orv::url_testing::realistic_url(rng);
        const std::size_t n = allocations_of(url);
        if (n != 1 && ++other <= 10) ADD_FAILURE() << url << ": " << n << " allocations";
    }
    EXPECT_EQ(other, 0u);
}

TEST(UrlAllocations, OneWhenMuchIsEncoded) {
    // Every byte of the path, query and fragment grows to three.
    std::string path, query, fragment;
    for (int i = 0; i < 200; ++i) {
        path += "\xC3\xA9 ";
        query += "\"<>";
        fragment += "` ";
    }
    EXPECT_EQ(allocations_of("https://example.com/" + path + "?" + query + "#" + fragment), 1u);
    EXPECT_EQ(allocations_of("https://us er:pa ss@example.com/"), 1u);
    EXPECT_EQ(allocations_of("sc:" + path + "?" + query), 1u);
    EXPECT_EQ(allocations_of("sc://h/" + path), 1u);
}

TEST(UrlAllocations, OneForReferencesAgainstABase) {
    const auto base = orv::url::parse("https://app.orvan.example/account/profile/edit?x=1#y");
    ASSERT_TRUE(base.has_value());
    for (const char* ref : {"/dashboard", "../settings/billing?tab=invoices", "?q=1", "#top", "", "x y/\xC3\xA9",
                            "//other.example/a b", "../../../../../../x"})
        EXPECT_EQ(allocations_of(ref, &*base), 1u) << ref;
}

TEST(UrlAllocations, TypicalApplicationUrls) {
    for (const char* url :
         {"https://app.orvan.example/projects/4821/tasks?filter=open&sort=-updated&page=2#task-1337",
          "https://accounts.google.com/o/oauth2/v2/auth?client_id=1-a.apps.googleusercontent.com"
          "&redirect_uri=https%3A%2F%2Fapp.orvan.example%2Fauth&scope=openid%20email",
          "mailto:someone@example.com?subject=Hi", "tel:+351210000000", "http://[::1]:8080/x", "http://1.2.3.4/",
          "file:///C:/Users/me/file.txt"})
        EXPECT_EQ(allocations_of(url), 1u) << url;
}

}  // namespace
