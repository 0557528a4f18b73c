// Every list words its ages from its clock when a row is read, not when the list was loaded: a row
// loaded at "1 minute ago" and read 25 minutes later says its age of that moment, while the text the
// list compares to tell news from moved-on ages stays.

#include "text/time_text.h"
#include "ui/bubbles/bubble_list_source.h"
#include "ui/bubbles/bubble_members_view.h"
#include "ui/comments/comment_list_source.h"
#include "ui/follow/people_sources.h"
#include "ui/hangouts/hangout_list_source.h"
#include "ui/notifications/notification_list_source.h"
#include "ui/voxlets/voxlet_list_source.h"
#include "voxlet_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace sonvela::test {
namespace {

using namespace std::chrono_literals;

// One kind of list: puts one row posted at `postedAt` in its source, and reads the row's text and,
// where the list has one, its age column.
struct Lister {
    // Only labels the failure trace; no check compares it.
    const char* name;
    /// What comes right before the age in the row's text.
    std::string lead;
    // Leaves the source with one row, so index 0 is the row under test. It runs once per case on
    // the same fixture and has to replace what the case before it left.
    std::function<void(const std::string& postedAt)> load;
    // Asks the source again at each call instead of keeping a string, which is what lets a test
    // move the clock between two readings. Call it after `load`: the comment source does not exist
    // before that.
    std::function<std::string()> text;
    std::function<std::string()> ageCell; ///< empty for a list without columns
    // Defaults to empty so the braced entries in `listers()` can leave it out and set it on the
    // next line. Both tests call it unchecked, and calling an empty std::function throws, so a new
    // lister must set it too.
    std::function<std::string()> steady{};
};

// Holds one source of each kind, all reading the same `clock`, so one `advance` ages every list
// alike. The listers keep references to these members and must not outlive the fixture.
class RowAgesTest : public VoxletFixture {
protected:
    // The comment source is missing here because it gets the clock through its constructor, each
    // time its row is loaded.
    RowAgesTest() {
        voxlets.clock = &clock;
        hangouts.clock = &clock;
        notifications.clock = &clock;
        requests.clock = &clock;
        bubbles.clock = &clock;
        members.clock = &clock;
    }

    std::vector<Lister> listers() {
        // The returned closure refers to the source itself, not a copy, so it sees rows loaded
        // later.
        const auto read = [](const kit::ListSource& source) {
            return [&source] { return source.text(0).utf8_string(); };
        };
        // `column` is captured by value because the parameter is gone by the time the closure
        // runs.
        const auto cell = [](const kit::ListSource& source, std::size_t column) {
            return [&source, column] { return source.cellText(0, column).utf8_string(); };
        };
        const auto steadyOf = [](const kit::ListSource& source) {
            return [&source] { return source.steadyText(0).utf8_string(); };
        };
        std::vector<Lister> out;
        // The lead has to match the author and title set below, up to the character before the
        // age; change them together.
        out.push_back({"voxlets", "ana: Walk, ",
                       [this](const std::string& at) {
                           sdk::models::Voxlet v;
                           v.public_id = "v1";
                           v.title = "Walk";
                           v.author.username = "ana";
                           v.created_at = at;
                           voxlets.items = {v};
                       },
                       read(voxlets), cell(voxlets, 3)});
        out.back().steady = steadyOf(voxlets);
        out.push_back({"hangouts", "started by mina ",
                       [this](const std::string& at) {
                           sdk::models::HangoutInfo h;
                           h.id = "h1";
                           h.title = "Morning";
                           h.owner.username = "mina";
                           h.created_at = at;
                           hangouts.rows = {h};
                       },
                       read(hangouts), cell(hangouts, 2)});
        out.back().steady = steadyOf(hangouts);
        out.push_back({"notifications", " - ",
                       [this](const std::string& at) {
                           sdk::models::Notification n;
                           n.id = "n1";
                           n.type = "follow";
                           n.updated_at = at;
                           notifications.rows.items = {n};
                       },
                       read(notifications), cell(notifications, 2)});
        out.back().steady = steadyOf(notifications);
        out.push_back({"follow requests",
                       "@theo, asked ",
                       [this](const std::string& at) {
                           sdk::models::FollowRequestEntry e;
                           e.id = "f1";
                           e.username = "theo";
                           e.requested_at = at;
                           requests.entries = {e};
                       },
                       read(requests),
                       {}});
        out.back().steady = steadyOf(requests);
        out.push_back({"bubbles",
                       ", last post ",
                       [this](const std::string& at) {
                           sdk::models::Bubble b;
                           b.public_id = "b1";
                           b.name = "Walkers";
                           b.newest_post_at = at;
                           bubbles.items = {b};
                       },
                       read(bubbles),
                       {}});
        out.back().steady = steadyOf(bubbles);
        out.push_back({"bubble members",
                       "@sol, asked ",
                       [this](const std::string& at) {
                           sdk::models::BubbleMember m;
                           m.profile.id = "p1";
                           m.profile.username = "sol";
                           // Goes with the "asked" in the lead, and the age is then expected to
                           // come from `joined_at`.
                           m.status = "pending";
                           m.joined_at = at;
                           members.members = {m};
                       },
                       read(members),
                       {}});
        out.back().steady = steadyOf(members);
        out.push_back({"comments", "noor: on my way, ",
                       [this](const std::string& at) {
                           sdk::models::Comment c;
                           c.public_id = "c1";
                           c.author.username = "noor";
                           c.content.type = "text";
                           c.content.text = "on my way";
                           c.created_at = at;
                           // A fresh source for each load, because `appendNew` adds to the rows
                           // already there and the row of the case before has the same id. The
                           // readers below therefore go through `this`: a reference taken by
                           // `read` would dangle after the next load.
                           comments = std::make_unique<ui::CommentListSource>(context, &clock);
                           comments->comments.appendNew({c});
                       },
                       [this] { return comments->text(0).utf8_string(); },
                       [this] { return comments->cellText(0, 2).utf8_string(); }});
        out.back().steady = [this] { return comments->steadyText(0).utf8_string(); };
        return out;
    }

    ui::VoxletListSource voxlets{context};
    ui::HangoutListSource hangouts;
    ui::NotificationListSource notifications{context};
    ui::FollowRequestsSource requests;
    ui::BubbleListSource bubbles;
    ui::BubbleMemberSource members;
    // Null until the comments lister's `load` has run.
    std::unique_ptr<ui::CommentListSource> comments;
};

// The age at `lead` in the text: the words after it up to the next comma or the end.
std::string ageIn(const std::string& text, const std::string& lead) {
    const auto at = text.find(lead);
    // Returned rather than thrown, so the caller's EXPECT_EQ fails and prints the whole row text.
    if (at == std::string::npos)
        return "(no \"" + lead + "\" in \"" + text + "\")";
    const auto from = at + lead.size();
    // With the lead "ana: Walk, " found at 0, `from` is 11; in "ana: Walk, 1 minute ago, x" the
    // comma is at 23, giving the 12 characters "1 minute ago". This relies on no age wording
    // holding a comma.
    const auto end = text.find(',', from);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

TEST_F(RowAgesTest, EveryListWordsItsAgesWhenTheRowIsRead) {
    struct Case {
        std::chrono::seconds ageAtLoad;
        const char* atLoad;
        std::chrono::seconds readAfter;
        const char* atReading;
    };
    // The readings cross the points where the wording changes: 20s + 40s is exactly one minute, 41
    // + 3 = 44 minutes still counts minutes while 40 + 6 = 46 is "about 1 hour", 50 minutes + 2h =
    // 170 minutes rounds to 3 hours, and 23h + 2h = 25h becomes a day.
    const Case cases[] = {
        {60s, "1 minute ago", 25min, "26 minutes ago"},
        {20s, "less than a minute ago", 40s, "1 minute ago"},
        {41min, "41 minutes ago", 3min, "44 minutes ago"},
        {40min, "40 minutes ago", 6min, "about 1 hour ago"},
        {50min, "about 1 hour ago", 2h, "about 3 hours ago"},
        {23h, "about 23 hours ago", 2h, "1 day ago"},
    };
    for (auto& lister : listers()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(lister.name) + ", loaded at " + c.atLoad);
            // Undoes the `advance` of the case before, so each case starts from the same moment.
            clock.setWall(pinnedNow());
            lister.load(format::isoTimestamp(clock.wallNow() - c.ageAtLoad));
            EXPECT_EQ(ageIn(lister.text(), lister.lead), c.atLoad);
            // What the list compares to tell news from ages that moved on stays as time goes by.
            const std::string steady = lister.steady();
            // The row is not loaded again after this, so any change in its text comes from the
            // clock alone.
            clock.advance(c.readAfter);
            EXPECT_EQ(ageIn(lister.text(), lister.lead), c.atReading);
            EXPECT_EQ(lister.steady(), steady);
            // Lists without columns leave this empty, and calling it would throw.
            if (lister.ageCell) {
                EXPECT_EQ(lister.ageCell(), c.atReading);
            }
        }
    }
}

// The counterpart of the test above: here the clock stands still and the row's moment changes.
TEST_F(RowAgesTest, TheSteadyTextChangesWithTheRowNotWithTheClock) {
    for (auto& lister : listers()) {
        SCOPED_TRACE(lister.name);
        clock.setWall(pinnedNow());
        lister.load(format::isoTimestamp(clock.wallNow() - 60s));
        const std::string steady = lister.steady();
        // Guards against a steady text that merely repeats the spoken one, age included.
        EXPECT_NE(steady, lister.text());
        // Same id and same names, with only the timestamp moved from 60 seconds to 2 hours back,
        // so a difference can come from nothing else.
        lister.load(format::isoTimestamp(clock.wallNow() - 2h));
        EXPECT_NE(lister.steady(), steady) << "another moment is another row";
    }
}

} // namespace
} // namespace sonvela::test
