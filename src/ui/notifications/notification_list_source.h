#pragma once
// The rows of the notifications page: "Unread, " when unread, the sentence, and its age, with the
// first actor's picture.

#include "kit/list_source.h"
#include "platform/clock.h"
#include "sdk/models/notification.h"
#include "ui/notifications/notification_rules.h"

#include <vector>

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class NotificationListSource final : public kit::ListSource {
public:
    explicit NotificationListSource(app::AppContext& context) : m_context(&context) {}

    std::size_t count() const override { return rows.items.size(); }
    std::string key(std::size_t row) const override { return rows.items[row].id; }
    wxString text(std::size_t row) const override;
    wxString steadyText(std::size_t row) const override;
    /// Column 0 "Unread" or empty, column 1 the sentence, column 2 the age.
    wxString cellText(std::size_t row, std::size_t column) const override;
    kit::ListImages* images() const override;
    int imageIndex(std::size_t row) const override;

    NotificationRows rows;
    /// Where "now" comes from for the ages; the system clock unless a test pins it.
    const platform::Clock* clock = &platform::systemClock();

private:
    std::string myId() const;

    app::AppContext* m_context;
};

} // namespace sonvela::ui
