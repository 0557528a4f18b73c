/*
 * Turns the stored notifications into what a list displays: one label per row, three cell texts
 * and a picture. The wording comes from the format helpers, to which this code hands the signed-in
 * id and the current time. Row numbers index the stored items unchecked, so a caller must stay
 * below count().
 */
#include "ui/notifications/notification_list_source.h"

#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "kit/pictures/avatar_ref.h"
#include "kit/pictures/avatars.h"
#include "kit/text_helpers.h"
#include "text/notification_text.h"
#include "text/time_text.h"

namespace sonvela::ui {

std::string NotificationListSource::myId() const {
    return m_context->auth ? m_context->auth->userId() : std::string();
}

wxString NotificationListSource::text(std::size_t row) const {
    return kit::fromUtf8(format::notificationRowLabel(rows.items[row], myId(), clock->wallNow()));
}

// A fixed moment stands in for the clock, so the passing of time alone doesn't alter this text.
// The raw updated_at is appended so that a newer update still does.
wxString NotificationListSource::steadyText(std::size_t row) const {
    return kit::fromUtf8(format::notificationRowLabel(rows.items[row], myId(), kit::kSteadyMoment) + "\n" +
                         rows.items[row].updated_at);
}

wxString NotificationListSource::cellText(std::size_t row, std::size_t column) const {
    const auto& n = rows.items[row];
    switch (column) {
    case 0:
        return n.read_at ? wxString() : wxString("Unread");
    case 1:
        return kit::fromUtf8(format::notificationText(n, myId()));
    case 2:
        // A timestamp that can't be parsed leaves the age empty.
        if (const auto when = format::parseTimestamp(n.updated_at))
            return kit::fromUtf8(format::relativeTimeText(*when, clock->wallNow()));
        return {};
    default:
        return {};
    }
}

kit::ListImages* NotificationListSource::images() const {
    return m_context->avatars;
}

int NotificationListSource::imageIndex(std::size_t row) const {
    const auto& n = rows.items[row];
    if (n.actors.empty())
        return blankImageIndex(m_context->avatars);
    return imageFor(m_context->avatars, avatarRefOfUser(n.actors.front()));
}

} // namespace sonvela::ui
