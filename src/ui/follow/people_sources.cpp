/*
 * Makes a row's words and picture when the list asks for them, straight from the entries the page
 * holds, so a changed entry shows at the next refresh. Row numbers are not checked here and must
 * be below count().
 */
#include "ui/follow/people_sources.h"

#include "kit/pictures/avatar_ref.h"
#include "kit/pictures/avatars.h"
#include "kit/text_helpers.h"
#include "text/people_text.h"

namespace sonvela::ui {

wxString FollowRequestsSource::text(std::size_t row) const {
    return kit::fromUtf8(format::followRequestRow(entries[row], clock->wallNow()));
}

// Unlike text(), this does not change as time passes: the age is worded against a fixed moment,
// and the raw request time is added so that a different time still gives a different text.
wxString FollowRequestsSource::steadyText(std::size_t row) const {
    return kit::fromUtf8(format::followRequestRow(entries[row], kit::kSteadyMoment) + "\n" +
                         entries[row].requested_at);
}

wxString FollowRequestsSource::cellText(std::size_t row, std::size_t column) const {
    return column == 0 ? text(row) : wxString();
}

kit::ListImages* FollowRequestsSource::images() const {
    return avatars;
}

int FollowRequestsSource::imageIndex(std::size_t row) const {
    return imageFor(avatars, avatarRefOfFollowRequest(entries[row]));
}

wxString FollowListSource::text(std::size_t row) const {
    const auto& entry = entries[row];
    // The empty check keeps a guest from matching an entry and being shown as "you".
    return kit::fromUtf8(format::followListRow(entry, !viewerId.empty() && entry.id == viewerId));
}

wxString FollowListSource::cellText(std::size_t row, std::size_t column) const {
    return column == 0 ? text(row) : wxString();
}

kit::ListImages* FollowListSource::images() const {
    return avatars;
}

int FollowListSource::imageIndex(std::size_t row) const {
    return imageFor(avatars, avatarRefOfFollow(entries[row]));
}

std::string followItemLabel(const sdk::models::FollowListEntry& entry) {
    return "&" + format::followButtonLabel(format::followStatusOf(entry),
                                           entry.require_follow_approval.value_or(false));
}

void applyFollowNotice(sdk::models::FollowListEntry& entry, const std::string& status) {
    // Both fields are set together so that they agree: "pending" gives false and "pending",
    // "following" gives true and "following".
    entry.is_following = status == "following";
    entry.follow_status = status;
}

} // namespace sonvela::ui
