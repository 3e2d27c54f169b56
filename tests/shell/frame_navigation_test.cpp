#include "shell/frame_navigation.hpp"

#include <gtest/gtest.h>

namespace orv::shell {
namespace {

// Attacks frames that would start another program: only the web's own schemes
// load, whatever the case of the scheme, and text that is no URL loads nothing.
TEST(FrameNavigation, OnlyTheWebsOwnSchemes) {
    struct Case {
        const char* address;
        bool loads;
    };
    for (const Case& c : {
             Case{"https://frame.example/inner", true},
             Case{"http://orvan.localhost/index.html", true},
             Case{"HTTP://frame.example/", true},
             Case{"about:srcdoc", true},
             Case{"data:text/html,<p>x</p>", true},
             Case{"blob:https://frame.example/uuid", true},
             Case{"mailto:frame@orvan.test", false},
             Case{"tel:+351210000001", false},
             Case{"ms-settings:privacy", false},
             Case{"orvan://localhost/", false},
             Case{"file:///C:/Windows/win.ini", false},
             Case{"javascript:alert(1)", false},
             Case{"ws://frame.example/socket", false},
             Case{"http://[::1", false},
             Case{"", false},
         }) {
        EXPECT_EQ(frame_may_load(c.address), c.loads) << c.address;
    }
}

}  // namespace
}  // namespace orv::shell
