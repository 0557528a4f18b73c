#pragma once
// The Notifications tab's page: the member's notifications in pages of 30 as the selection reaches
// the last row, the unread and total counts, opening what a notification is about, and its actions
// (mark read, mark all read, delete, answer a follow request).

#include "kit/reload_gate.h"
#include "kit/view_panel.h"
#include "ui/notifications/notification_list_source.h"
#include "ui/notifications/notification_rules.h"

#include <memory>
#include <string>

class wxMenu;
class wxStaticText;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class NotificationsView final : public kit::ViewPanel {
public:
    NotificationsView(wxWindow* parent, app::AppContext& context);

    /// The list.
    wxWindow* focusTarget() override;
    /// A fresh first page; the main window calls it on a new notification. Asked for while one is
    /// on its way, one follows it.
    void reload() override { m_reloads.request(); }

    /// The actions for the selected row and the whole list, or null when there are none.
    std::unique_ptr<wxMenu> makeActionsMenu();

    const NotificationListSource& source() const { return m_source; }
    const NotificationCounts& counts() const { return m_counts; }
    kit::VirtualList* list() const { return m_list; }
    wxString statusText() const;
    bool loading() const { return m_loading; }

protected:
    void initUi() override;

private:
    void load(bool fresh, kit::ReloadGate::Ticket ticket = {});
    void open(const std::string& id);
    sdk::models::Notification* find(const std::string& id);
    void updateStatus();
    void setStatus(const wxString& text);
    void showActions();
    void markRead(const std::string& id);
    void markAllRead();
    void remove(const std::string& id);
    void answerFollowRequest(const std::string& notificationId, const std::string& requesterId, bool accept);

    app::AppContext& m_context;
    NotificationListSource m_source;
    NotificationCounts m_counts;
    bool m_loading = false;
    kit::VirtualList* m_list = nullptr;
    wxStaticText* m_status = nullptr;
    kit::ReloadGate m_reloads{[this](kit::ReloadGate::Ticket ticket) { load(true, std::move(ticket)); }};
};

} // namespace sonvela::ui
