/*
 * Checks whether a notice is spoken, shown on the desktop or dropped, with lambdas in place of the
 * window state, the preference and both outputs. The lambdas capture locals by reference, so a
 * test changes the conditions by assigning a variable and reads the outcome from what was
 * recorded. The result of showDesktop counts too: false means that the notice wasn't shown.
 */
#include "app/notices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sonvela::app;

namespace {

TEST(Notices, SpokenInFrontElseADesktopNotificationUnlessSwitchedOff) {
    struct Case {
        bool inFront;
        bool desktopOn;
        NoticeRoute route;
    };
    // Each row holds noticeRoute() and notify() to the same route, so the two can't drift apart.
    // In front, the preference makes no difference; behind, it decides between Desktop and Drop.
    for (const auto& c : std::vector<Case>{{true, true, NoticeRoute::Speak},
                                           {true, false, NoticeRoute::Speak},
                                           {false, true, NoticeRoute::Desktop},
                                           {false, false, NoticeRoute::Drop}}) {
        bool inFront = c.inFront;
        bool desktopOn = c.desktopOn;
        std::vector<std::string> spoken, shown;
        Notices notices({.inFront = [&] { return inFront; },
                         .desktopNotifications = [&] { return desktopOn; },
                         .speakQueued = [&](const std::string& t) { spoken.push_back(t); },
                         .showDesktop =
                             [&](const std::string& t) {
                                 shown.push_back(t);
                                 return true;
                             }});
        notices.notify("It's your turn in Chess.");
        EXPECT_EQ(noticeRoute(c.inFront, c.desktopOn), c.route);
        EXPECT_EQ(spoken.size(), c.route == NoticeRoute::Speak ? 1u : 0u) << c.inFront << c.desktopOn;
        EXPECT_EQ(shown.size(), c.route == NoticeRoute::Desktop ? 1u : 0u) << c.inFront << c.desktopOn;
    }
}

TEST(Notices, ThePreferenceIsReadForEveryNotice) {
    bool desktopOn = true;
    int shown = 0;
    // No speech is expected here, so speakQueued stays empty: the window is never in front and
    // showDesktop succeeds.
    Notices notices({.inFront = [] { return false; },
                     .desktopNotifications = [&] { return desktopOn; },
                     .speakQueued = {},
                     .showDesktop =
                         [&](const std::string&) {
                             ++shown;
                             return true;
                         }});
    notices.notify("a");
    desktopOn = false;
    notices.notify("b");
    notices.desktopNotice("c");
    desktopOn = true;
    notices.desktopNotice("d");
    // Only "a" and "d" count. "b" and "c" come while the preference is off, which shows that
    // desktopNotice() obeys it just as notify() does.
    EXPECT_EQ(shown, 2);
}

// With no notification server on the desktop a notice would go nowhere: it is spoken instead.
TEST(Notices, ANoticeTheDesktopCannotShowIsSpoken) {
    std::vector<std::string> spoken;
    int tried = 0;
    Notices notices({.inFront = [] { return false; },
                     .desktopNotifications = [] { return true; },
                     .speakQueued = [&](const std::string& t) { spoken.push_back(t); },
                     .showDesktop =
                         [&](const std::string&) {
                             ++tried;
                             return false;
                         }});
    notices.notify("Mina Castellanos: see you at eight");
    // One attempt, then speech with the same text; a failed notification isn't tried again.
    EXPECT_EQ(tried, 1);
    EXPECT_EQ(spoken, std::vector<std::string>{"Mina Castellanos: see you at eight"});
}

} // namespace
