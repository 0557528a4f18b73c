/*
 * Checks how a comment subscription and a given time turn into a state number, the words for it,
 * the choices offered and the request a choice sends. The first table follows a subscription from
 * state to menu label and confirmation; the last test follows a choice to its path and body, and
 * the middle one joins the two by feeding a sent end time back in as a subscription. Tests pass
 * the current time as an argument, and the fixture fixes the time zone.
 */
#include "ui/voxlets/comment_notifications.h"

#include "sdk/requests/subscription_requests.h"
#include "text/people_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>

namespace sonvela::test {
namespace {

using nlohmann::json;
using sdk::models::CommentSubscription;
using ui::NotificationChoice;

// The result is dereferenced unchecked, so pass only timestamps that parse.
format::TimePoint at(const char* text) {
    return *format::parseTimestamp(text);
}

// The flag and the end are set independently, because a future end must win whatever the flag
// says.
std::optional<CommentSubscription> subscription(bool muted, std::optional<std::string> until = std::nullopt) {
    CommentSubscription s;
    s.created_at = "2024-01-01T00:00:00Z";
    s.muted = muted;
    s.muted_until = std::move(until);
    s.voxlet_public_id = "v1";
    return s;
}

std::vector<std::string> labels(const std::vector<NotificationChoice>& choices) {
    std::vector<std::string> out;
    for (const auto& c : choices)
        out.push_back(c.label);
    return out;
}

// Local times are shown; the tests read them in UTC so they hold on any machine.
class CommentNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string because the pointer from getenv may not survive the setenv below.
        if (const char* tz = std::getenv("TZ"))
            m_savedTz = tz;
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the new TZ; local time conversions need not notice the
        // change without it.
        tzset();
    }
    void TearDown() override {
        // An unset TZ is restored as unset, since an empty one would mean something else to the C
        // library.
        if (m_savedTz)
            setenv("TZ", m_savedTz->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_savedTz;
};

TEST_F(CommentNotificationsTest, StatesWordsAndTheItemsOfEach) {
    const auto now = at("2024-03-05T12:00:00Z");
    const std::vector<std::string> unmute = {"&Unmute"};
    const std::vector<std::string> on = {"Snooze for &1 hour", "Snooze for 1&2 hours", "Snooze for 2&4 hours",
                                         "&Mute indefinitely"};
    struct Case {
        const char* name;
        std::optional<CommentSubscription> subscription;
        int state;
        std::string words;
        std::vector<std::string> items;
    };
    // An end later than now gives state 2 with or without the flag. Otherwise the end is ignored
    // and the flag decides between 3 and 1: muted with an end at 11:00, read at 12:00, is 3. The
    // end must be strictly later, so one equal to now is over.
    const std::vector<Case> cases = {
        {"no subscription", std::nullopt, 0, "off", {"&Subscribe"}},
        {"subscribed", subscription(false), 1, "on", on},
        {"muted without an end", subscription(true), 3, "muted", unmute},
        {"snoozed today", subscription(false, "2024-03-05T14:30:00Z"), 2, "snoozed until 14:30", unmute},
        {"snoozed till tomorrow, muted or not", subscription(true, "2024-03-06T09:05:00Z"), 2,
         "snoozed until tomorrow at 09:05", unmute},
        {"snoozed for days", subscription(false, "2024-03-07T09:05:00+00:00"), 2,
         "snoozed until Mar 7 at 09:05", unmute},
        {"a past snooze of a muted one", subscription(true, "2024-03-05T11:00:00Z"), 3, "muted", unmute},
        {"a past snooze", subscription(false, "2024-03-05T11:00:00Z"), 1, "on", on},
        {"a snooze ending now is over", subscription(false, "2024-03-05T12:00:00Z"), 1, "on", on},
        {"an end that does not parse is no snooze", subscription(false, "soon"), 1, "on", on},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format::commentNotificationsState(c.subscription, now), c.state);
        EXPECT_EQ(format::commentNotificationsText(c.subscription, now), c.words);
        EXPECT_EQ(ui::notificationsMenuLabel(c.subscription, now), "Comment &notifications: " + c.words);
        EXPECT_EQ(ui::notificationsConfirmation(c.subscription, now), "Comment notifications " + c.words);
        // Choices follow from the state number alone, which is why 2 and 3 both offer just the
        // unmute item.
        EXPECT_EQ(labels(ui::notificationChoices(c.state)), c.items);
    }
}

// 23:30 plus one hour is 00:30 on the next date, so "tomorrow" goes by calendar day, not by 24
// hours passed.
TEST_F(CommentNotificationsTest, ASnoozeChosenLateInTheDayEndsTomorrow) {
    const auto chosen = at("2024-03-05T23:30:00Z");
    const auto snooze = ui::notificationChoices(1)[0];
    const auto request = ui::notificationRequest("v1", snooze, chosen);
    ASSERT_TRUE(request.body);
    const std::string end = (*request.body)["until"];
    EXPECT_EQ(end, "2024-03-06T00:30:00Z");
    EXPECT_EQ(ui::notificationsConfirmation(subscription(true, end), chosen),
              "Comment notifications snoozed until tomorrow at 00:30");
}

TEST_F(CommentNotificationsTest, RequestsOfEveryChoice) {
    // The fraction is there to be dropped: 12:00:00.750 plus one hour is sent as 13:00:00Z.
    const auto chosen = at("2024-03-05T12:00:00.750Z");
    const auto on = ui::notificationChoices(1);
    struct Case {
        sdk::Request request;
        std::string path;
        json body;
    };
    const std::vector<Case> cases = {
        {ui::notificationRequest("v 1", ui::notificationChoices(0)[0], chosen), "/voxlets/v%201/subscription",
         json::object()},
        {ui::notificationRequest("v1", on[0], chosen), "/voxlets/v1/subscription/mute",
         json{{"until", "2024-03-05T13:00:00Z"}}},
        {ui::notificationRequest("v1", on[1], chosen), "/voxlets/v1/subscription/mute",
         json{{"until", "2024-03-06T00:00:00Z"}}},
        {ui::notificationRequest("v1", on[2], chosen), "/voxlets/v1/subscription/mute",
         json{{"until", "2024-03-06T12:00:00Z"}}},
        {ui::notificationRequest("v1", on[3], chosen), "/voxlets/v1/subscription/mute", json::object()},
        {ui::notificationRequest("v1", ui::notificationChoices(3)[0], chosen),
         "/voxlets/v1/subscription/unmute", json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.body.dump());
        EXPECT_EQ(c.request.method, "POST");
        EXPECT_EQ(c.request.path, c.path);
        ASSERT_TRUE(c.request.body);
        EXPECT_EQ(*c.request.body, c.body);
        EXPECT_TRUE(c.request.query.empty());
    }
    const auto load = sdk::subscriptionRequest("v/1");
    EXPECT_EQ(load.method, "GET");
    // The slash is escaped so that the id stays a single path segment.
    EXPECT_EQ(load.path, "/voxlets/v%2F1/subscription");
    EXPECT_FALSE(load.body);
    // Escaping cannot help here, as dots are legal in a path and ".." would climb out of it, so
    // the request is marked refused.
    EXPECT_TRUE(sdk::subscriptionRequest("..").refused);
}

} // namespace
} // namespace sonvela::test
