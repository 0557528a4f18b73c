// The notifications page against the local service under Xvfb, signed in with the seeded account:
// the seeded rows and counts, opening a voxlet notification (which marks it read), answering a
// follow request, deleting and marking all read. Leaves a picture of the page.

#include "support/screen_reader.h"
#include "support/test_paths.h"
#include "ui/notifications/notifications_view.h"
#include "voxlet_service_fixture.h"

namespace sonvela::ui::servicetest {
namespace {

// The id behind the actor name "noor" used when posting the notice. The request row must carry it
// as its target.
constexpr const char* kNoor = "7d1f2c4e-0008-4a8e-9b1a-5c6d7e8f9008";

class NotificationsGui : public VoxletServiceTest {
protected:
    // Returns once the load is over and at least one row is there, so it suits a signed-in test
    // only. The check is an EXPECT because a fatal assertion cannot be used in a function that
    // returns a value.
    NotificationsView* openPage() {
        auto* view = new NotificationsView(context.stack, context);
        view->init();
        context.stack->push(view);
        EXPECT_TRUE(test::pumpUntil([&] { return !view->loading() && view->source().count() > 0; }));
        return view;
    }

    // Looks a row up by id, so the tests don't depend on the order of the list. The index holds
    // until rows are added or removed, and is looked up again before each use that follows a
    // change.
    std::optional<std::size_t> rowOf(NotificationsView* view, const std::string& id) {
        for (std::size_t r = 0; r < view->source().count(); ++r)
            if (view->source().rows.items[r].id == id)
                return r;
        return std::nullopt;
    }

    // Must run before the page opens, so that the first load already holds the notice. The service
    // picks the id, which is kept for finding the row later.
    void postFollowRequestNotice() {
        httplib::Client client("127.0.0.1", service->ports().api);
        const json body{{"actor", "noor"}, {"type", "follow_request_received"}};
        auto reply = client.Post("/dev/notifications", body.dump(), "application/json");
        // The reply is empty when the connection fails, so it is tested before its status is read.
        ASSERT_TRUE(reply && reply->status == 201);
        requestNoticeId = json::parse(reply->body)["data"]["id"].get<std::string>();
    }

    std::string requestNoticeId;
};

TEST_F(NotificationsGui, SeededRowsOpenMarkReadAndAFollowRequestIsAnswered) {
    signIn();
    // A fatal assertion inside a helper ends only the helper. This wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(postFollowRequestNotice());
    int countRefreshes = 0;
    context.refreshCounts = [&] { ++countRefreshes; };

    auto* view = openPage();
    ASSERT_NE(view, nullptr);
    // Three seeded rows and the posted notice. One of them, n-1003, is already read, which leaves
    // 3 unread.
    ASSERT_EQ(view->source().count(), 4u);
    EXPECT_EQ(utf8(view->statusText()), "3 unread, 4 in all");
    EXPECT_EQ(view->focusTarget(), view->list()->window());
    const std::string first = utf8(view->source().text(0));
    // Searching backwards from position 0 can only match at the start, so this tests for the
    // prefix.
    EXPECT_EQ(first.rfind("Unread, ", 0), 0u) << first;
    frame->Raise();
    test::saveScreenPicture("notifications.png", test::artifactsDir());
    // The accessible tree is read only where the environment allows it; the rest of the test runs
    // either way. The quotes around each text make it match a whole name, not part of a longer
    // one.
    if (test::accessibleTreeReadable()) {
        view->list()->focus();
        test::pumpPending();
        const std::string tree = test::readAccessibleTree();
        for (std::size_t r = 0; r < view->source().count(); ++r)
            EXPECT_NE(tree.find("'" + utf8(view->source().text(r)) + "'"), std::string::npos) << tree;
        EXPECT_NE(tree.find("'3 unread, 4 in all'"), std::string::npos) << tree;
    }

    // Enter on the reaction to a voxlet opens that voxlet and marks the row read.
    const auto reaction = rowOf(view, "n-1001");
    ASSERT_TRUE(reaction);
    view->list()->select(*reaction);
    view->list()->onActivate(*reaction);
    auto* opened = dynamic_cast<VoxletView*>(context.stack->top());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->voxlet().public_id, "vx-canal-dawn");
    // The voxlet opens at once, but the mark waits for the service, so the count going from 3 to 2
    // has to be awaited.
    ASSERT_TRUE(test::pumpUntil([&] { return view->counts().unread == 2; }));
    EXPECT_TRUE(view->source().rows.items[*reaction].read_at.has_value());
    EXPECT_EQ(utf8(view->statusText()), "2 unread, 4 in all");
    ASSERT_TRUE(context.stack->pop());
    test::pumpPending();

    // Accepting from the menu answers, marks the row read and asks for fresh counts.
    const auto request = rowOf(view, requestNoticeId);
    ASSERT_TRUE(request);
    EXPECT_EQ(view->source().rows.items[*request].target.id, kNoor);
    view->list()->select(*request);
    auto menu = view->makeActionsMenu();
    ASSERT_NE(menu, nullptr);
    choose(*menu, "&Accept follow request");
    ASSERT_TRUE(heard("Request accepted"));
    // One refresh since the page opened: the answer asked for it, and opening the voxlet before
    // did not.
    EXPECT_EQ(countRefreshes, 1);
    ASSERT_TRUE(test::pumpUntil([&] { return view->counts().unread == 1; }));
    // A menu shows the state at the time it was made, so it is built again after every change that
    // should alter it.
    menu = view->makeActionsMenu();
    EXPECT_EQ(itemId(*menu, "&Mark read"), -1) << "a read row offers no mark";
    EXPECT_NE(itemId(*menu, "De&cline follow request"), -1) << "both answers stay offered";

    // Deleting a read row lowers the total only.
    const auto readComment = rowOf(view, "n-1003");
    ASSERT_TRUE(readComment);
    view->list()->select(*readComment);
    menu = view->makeActionsMenu();
    choose(*menu, "&Delete");
    ASSERT_TRUE(heard("Deleted"));
    // The total goes from 4 to 3, and the unread count stays at 1 because the row was read.
    EXPECT_EQ(utf8(view->statusText()), "1 unread, 3 in all");
    EXPECT_FALSE(rowOf(view, "n-1003"));

    menu = view->makeActionsMenu();
    choose(*menu, "Mark a&ll read");
    ASSERT_TRUE(heard("All marked read"));
    EXPECT_EQ(utf8(view->statusText()), "0 unread, 3 in all");
    menu = view->makeActionsMenu();
    EXPECT_EQ(itemId(*menu, "Mark a&ll read"), -1) << "nothing unread, no item";

    // The service kept every change: a fresh load reads the same.
    view->reload();
    ASSERT_TRUE(test::pumpUntil([&] { return !view->loading(); }));
    EXPECT_EQ(view->source().count(), 3u);
    EXPECT_EQ(utf8(view->statusText()), "0 unread, 3 in all");
}

TEST_F(NotificationsGui, SignedOutTheStatusSaysHowToSignIn) {
    // Built by hand because openPage waits for rows, and none arrive while signed out. The status
    // is set without any waiting.
    auto* view = new NotificationsView(context.stack, context);
    view->init();
    context.stack->push(view);
    EXPECT_EQ(utf8(view->statusText()), "Sign in to see notifications. Use File, Sign in.");
    EXPECT_EQ(view->source().count(), 0u);
    // With nothing to act on there is no menu at all, not an empty one, so a caller must test for
    // null.
    EXPECT_EQ(view->makeActionsMenu(), nullptr);
}

} // namespace
} // namespace sonvela::ui::servicetest
