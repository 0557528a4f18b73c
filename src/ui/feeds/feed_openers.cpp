/*
 * Opens the bookmarks as a feed page on the view stack, and finds the feed behind a page.
 * feedViewOf accepts a feed itself or a FeedsView, whose current feed it gives; other pages and
 * null give null.
 */
#include "context/app_context.h"
#include "kit/view_stack.h"
#include "ui/feeds/feed_view.h"
#include "ui/feeds/home_feeds.h"
#include "ui/navigation.h"

#include <spdlog/spdlog.h>

namespace sonvela::ui {

void openBookmarks(app::AppContext& context) {
    if (!context.stack) {
        spdlog::warn("ui: no view stack to open the bookmarks on");
        return;
    }
    kit::openPage(*context.stack, kit::pageKey("bookmarks"), [&] {
        return new FeedView(context.stack, context, FeedKind::Bookmarks, "Bookmarks", std::string());
    });
}

FeedView* feedViewOf(wxWindow* page) {
    if (auto* feed = dynamic_cast<FeedView*>(page))
        return feed;
    if (auto* home = dynamic_cast<FeedsView*>(page))
        return home->current();
    return nullptr;
}

} // namespace sonvela::ui
