#pragma once
// The menu commands a feed brings to the page that shows it: View › Reverse order flips this feed.

#include "kit/command_group.h"

namespace sonvela::ui {

class FeedView;

class FeedCommands final : public kit::CommandGroup {
public:
    explicit FeedCommands(FeedView& feed) : m_feed(feed) {}
    bool handles(int id) const override;
    void run(int id) override;

private:
    FeedView& m_feed;
};

} // namespace sonvela::ui
