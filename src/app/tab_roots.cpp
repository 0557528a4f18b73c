#include "app/tab_roots.h"

#include "context/app_context.h"
#include "hangout/session/hangout_session.h"
#include "ui/conversations/conversations_view.h"
#include "ui/feeds/home_feeds.h"
#include "ui/hangouts/hangout_view.h"
#include "ui/hangouts/hangouts_view.h"
#include "ui/notifications/notifications_view.h"

namespace sonvela::app {

namespace {
HangoutJoinHook& joinHook() {
    static HangoutJoinHook hook;
    return hook;
}
} // namespace

void setHangoutJoinHook(HangoutJoinHook hook) {
    joinHook() = std::move(hook);
}

const char* tabLabel(Tab tab) {
    switch (tab) {
    case Tab::Home:
        return "Home";
    case Tab::Messages:
        return "Messages";
    case Tab::Hangouts:
        return "Hangouts";
    case Tab::Notifications:
        return "Notifications";
    }
    return "";
}

TabRoots defaultTabRoots() {
    TabRoots roots;
    // Each screen adds its root here once it exists.
    roots[static_cast<int>(Tab::Home)] = [](wxWindow* parent, AppContext& context) -> kit::ViewPanel* {
        return new ui::FeedsView(parent, context);
    };
    roots[static_cast<int>(Tab::Messages)] = [](wxWindow* parent, AppContext& context) -> kit::ViewPanel* {
        return new ui::ConversationsView(parent, context);
    };
    // The list while no hangout is joined, the joined hangout otherwise.
    roots[static_cast<int>(Tab::Hangouts)] = [](wxWindow* parent, AppContext& context) -> kit::ViewPanel* {
        if (context.hangout && context.hangout->state() != hangout::HangoutState::Idle)
            return new ui::HangoutView(parent, context, *context.hangout);
        return new ui::HangoutsView(parent, context, [](const std::string& id, const std::string& title) {
            if (joinHook())
                joinHook()(id, title);
        });
    };
    roots[static_cast<int>(Tab::Notifications)] = [](wxWindow* parent, AppContext& context) -> kit::ViewPanel* {
        return new ui::NotificationsView(parent, context);
    };
    return roots;
}

} // namespace sonvela::app
