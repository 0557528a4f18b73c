#include "app/tab_roots.h"

#include "ui/conversations/conversations_view.h"
#include "ui/feeds/home_feeds.h"

namespace sonvela::app {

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
    return roots;
}

} // namespace sonvela::app
