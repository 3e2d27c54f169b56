// URLs for test tables: parsed as the program parses them, and a failure to
// parse is a failure of the test that wrote it.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "url/url.hpp"

namespace orv::testing_support {

inline url::Url must_parse(std::string_view text) {
    auto parsed = url::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed ? *parsed : url::Url{};
}

}  // namespace orv::testing_support
