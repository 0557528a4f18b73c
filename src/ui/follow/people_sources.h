#pragma once
// The rows of the follow-requests page and of the follow lists: the entries the page loaded, with
// texts made on demand (ages are read at drawing time) and the people's pictures.

#include "kit/list_source.h"
#include "platform/clock.h"
#include "sdk/models/follow.h"

#include <functional>
#include <string>
#include <vector>

namespace sonvela::ui {

class Avatars;

class FollowRequestsSource final : public kit::ListSource {
public:
    std::size_t count() const override { return entries.size(); }
    std::string key(std::size_t row) const override { return entries[row].id; }
    /// "Name, @handle, asked 2 hours ago".
    wxString text(std::size_t row) const override;
    wxString steadyText(std::size_t row) const override;
    wxString cellText(std::size_t row, std::size_t column) const override;
    kit::ListImages* images() const override;
    int imageIndex(std::size_t row) const override;

    std::vector<sdk::models::FollowRequestEntry> entries;
    Avatars* avatars = nullptr;
    /// Where "now" comes from for the ages; the system clock unless a test pins it.
    const platform::Clock* clock = &platform::systemClock();
};

class FollowListSource final : public kit::ListSource {
public:
    std::size_t count() const override { return entries.size(); }
    std::string key(std::size_t row) const override { return entries[row].id; }
    /// The name, then ", you" or the viewer's follow state.
    wxString text(std::size_t row) const override;
    wxString cellText(std::size_t row, std::size_t column) const override;
    kit::ListImages* images() const override;
    int imageIndex(std::size_t row) const override;

    std::vector<sdk::models::FollowListEntry> entries;
    std::string viewerId; ///< the signed-in member's id when the page was built; empty for a guest
    Avatars* avatars = nullptr;
};

/// The follow item of a follow-list row's menu: "&" and the button label for the entry's state.
std::string followItemLabel(const sdk::models::FollowListEntry& entry);
/// The row's follow state after a follow notice.
void applyFollowNotice(sdk::models::FollowListEntry& entry, const std::string& status);

} // namespace sonvela::ui
