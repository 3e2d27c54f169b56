#include "shell/startup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv::shell {
namespace {

// What a launch takes from its environment. Attacks: a hostile or broken
// value (a quote or a line break that would end the X message early, bytes
// that are not UTF-8, which GTK warns of and drops, an endless one) passed on
// to the display, and a valid one lost.
TEST(StartupIds, OnlyIdsADesktopMakesAreTaken) {
    struct Case {
        const char* value;
        bool valid;
    };
    const std::string longest(kMaxStartupIdSize, 'a');
    const std::string too_long(kMaxStartupIdSize + 1, 'a');
    for (const Case& c : std::vector<Case>{
             {"openbox/orvanel/1234-0-host_TIME56789", true},
             {"b1f6c4a0-1d2e-4c36-9a51-2f0d3b6e8a7c", true},
             {"gnome-shell/Orvanel/2317-2-machine_TIME1024", true},
             {"~!@#$%^&*()_+{}|:<>?`-=[];',./", true},
             {longest.c_str(), true},
             {too_long.c_str(), false},
             {"", false},
             {"has space", false},
             {"quote\"d", false},
             {"back\\slash", false},
             {"line\nbreak", false},
             {"tab\there", false},
             {"caf\xC3\xA9", false},
             {"\x7F", false},
         }) {
        EXPECT_EQ(valid_startup_id(c.value), c.valid) << c.value;
    }
}

TEST(StartupIds, TheEnvironmentGivesEachOnlyWhenValid) {
    EXPECT_EQ(startup_ids_from(nullptr, nullptr), StartupIds{});
    EXPECT_TRUE(startup_ids_from(nullptr, nullptr).empty());
    EXPECT_EQ(startup_ids_from("s_TIME1", nullptr), (StartupIds{"s_TIME1", ""}));
    EXPECT_EQ(startup_ids_from(nullptr, "tok"), (StartupIds{"", "tok"}));
    EXPECT_EQ(startup_ids_from("s", "tok"), (StartupIds{"s", "tok"}));
    EXPECT_EQ(startup_ids_from("bad id", "tok"), (StartupIds{"", "tok"}));
    EXPECT_EQ(startup_ids_from("", "\x01"), StartupIds{});
}

// Which id goes on the display. Attacks: a Wayland display given the X11 id
// while a token is there (the compositor refuses it and the window stays
// behind), a first launch with only XDG_ACTIVATION_TOKEN whose token is lost
// (GTK 3 reads only DESKTOP_STARTUP_ID), an X11 display given the token over
// the startup id (its time is lost, and the feedback never ends).
TEST(StartupIds, EachDisplayGetsItsOwnIdOrElseTheOther) {
    const StartupIds both{"s_TIME9", "tok"};
    const StartupIds only_x11{"s_TIME9", ""};
    const StartupIds only_token{"", "tok"};
    EXPECT_EQ(startup_id_for(DisplayKind::Wayland, both), "tok");
    EXPECT_EQ(startup_id_for(DisplayKind::Wayland, only_x11), "s_TIME9");
    EXPECT_EQ(startup_id_for(DisplayKind::Wayland, only_token), "tok");
    EXPECT_EQ(startup_id_for(DisplayKind::X11, both), "s_TIME9");
    EXPECT_EQ(startup_id_for(DisplayKind::X11, only_x11), "s_TIME9");
    EXPECT_EQ(startup_id_for(DisplayKind::X11, only_token), "tok");
    EXPECT_EQ(startup_id_for(DisplayKind::Other, both), "");
    EXPECT_EQ(startup_id_for(DisplayKind::Wayland, StartupIds{}), "");
}

}  // namespace
}  // namespace orv::shell
