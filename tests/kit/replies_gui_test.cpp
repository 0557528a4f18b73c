#include "gui_fixture.h"
#include "kit/replies.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using sonvela::test::pumpPending;
using sonvela::test::pumpUntil;

namespace {

enum class Reply { Reload };

class EmptyView final : public kit::ViewPanel {
public:
    using ViewPanel::ViewPanel;

protected:
    void initUi() override { addButton({.label = "Nothing"}); }
};

// Calls `callback` from a worker thread, as a transfer or the worker pool would.
template <typename Callback> void callFromWorker(Callback callback) {
    std::thread([callback = std::move(callback)]() mutable { callback(); }).join();
}

TEST(Replies, AReplyFromAWorkerRunsOnTheUiThreadWithItsArguments) {
    kit::Replies replies;
    const auto ui = std::this_thread::get_id();
    std::optional<std::thread::id> ranOn;
    std::string seen;
    auto callback = replies.wrap([&](std::string text, int n) {
        ranOn = std::this_thread::get_id();
        seen = text + std::to_string(n);
    });
    callFromWorker([&] {
        std::string text = "page ";
        callback(text, 2);
        text = "changed after the call";
    });
    EXPECT_FALSE(ranOn) << "it waits for the event loop";
    ASSERT_TRUE(pumpUntil([&] { return ranOn.has_value(); }));
    EXPECT_EQ(*ranOn, ui);
    EXPECT_EQ(seen, "page 2");
}

TEST(Replies, AReplyAfterItsPanelIsGoneDoesNotRun) {
    auto* frame = kittest::showFrame("Replies");
    auto* stack = new kit::ViewStack(frame);
    stack->push(new EmptyView(stack));
    auto* view = new EmptyView(stack);
    stack->push(view);
    wxWeakRef<wxWindow> alive(view);
    bool ran = false;
    auto late = view->replies().wrap([&ran] { ran = true; });
    auto lateFromWorker = view->replies().wrap([&ran](int) { ran = true; });
    const auto token = view->replies().token();
    // Posted from a worker while the page still lives; it reaches the loop after the page is gone.
    callFromWorker([&] { lateFromWorker(1); });
    ASSERT_TRUE(stack->pop());
    EXPECT_TRUE(token.isCancelled()) << "a closed page's work is not answered";
    ASSERT_TRUE(pumpUntil([&] {
        wxTheApp->ProcessIdle(); // a popped page is destroyed at idle time
        return !alive;
    }));
    late();
    pumpPending();
    EXPECT_FALSE(ran);
    frame->Destroy();
    pumpPending();
}

TEST(Replies, OfTwoReloadsOnlyTheNewerReplyRuns) {
    kit::Replies replies;
    std::vector<std::string> shown;
    auto first = replies.latest(Reply::Reload, [&](std::string page) { shown.push_back(page); });
    auto second = replies.latest(Reply::Reload, [&](std::string page) { shown.push_back(page); });
    // The newer answer arrives first, the older one late: the late one must not overwrite it.
    callFromWorker([&] {
        second("newer");
        first("older");
    });
    ASSERT_TRUE(pumpUntil([&] { return !shown.empty(); }));
    pumpPending();
    EXPECT_EQ(shown, std::vector<std::string>{"newer"});

    // On the UI thread too, and `supersede` makes every reply made so far stale.
    shown.clear();
    auto third = replies.latest(Reply::Reload, [&](std::string page) { shown.push_back(page); });
    first("older");
    replies.supersede(Reply::Reload);
    third("superseded");
    EXPECT_TRUE(shown.empty());
    auto plain = replies.wrap([&](std::string page) { shown.push_back(page); });
    plain("a plain reply is not of a kind");
    EXPECT_EQ(shown, std::vector<std::string>{"a plain reply is not of a kind"});
}

TEST(Replies, DropStopsEveryReplyAndTheOwnerMayGoBeforeItsCallbacks) {
    std::vector<int> ran;
    std::function<void(int)> kept;
    {
        kit::Replies replies;
        kept = replies.wrap([&ran](int n) { ran.push_back(n); });
        kept(1);
        replies.drop();
        kept(2);
        EXPECT_FALSE(replies.live());
    }
    kept(3); // the owner is gone: nothing runs, nothing dangles
    callFromWorker([&] { kept(4); });
    pumpPending();
    EXPECT_EQ(ran, std::vector<int>{1});
}

} // namespace
