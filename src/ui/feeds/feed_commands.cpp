/*
 * Answers for a single menu command, the reverse-order one, and hands it to the feed's own toggle.
 */
#include "ui/feeds/feed_commands.h"

#include "context/command_ids.h"
#include "ui/feeds/feed_view.h"

namespace sonvela::ui {

bool FeedCommands::handles(int id) const {
    return id == app::cmd::kReverseOrder;
}

void FeedCommands::run(int id) {
    if (id == app::cmd::kReverseOrder)
        m_feed.toggleOrder();
}

} // namespace sonvela::ui
