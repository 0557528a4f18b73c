#pragma once
// The people who asked to follow the signed-in member: paged on demand, answered from the context
// menu, reloaded by a follow-request notification; each answer asks the main window to re-read its
// counts.

#include "core/signal.h"
#include "kit/reload_gate.h"
#include "kit/view_panel.h"
#include "ui/follow/people_paging.h"
#include "ui/follow/people_sources.h"

#include <memory>
#include <string>

class wxMenu;
class wxStaticText;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class FollowRequestsView final : public kit::ViewPanel {
public:
    FollowRequestsView(wxWindow* parent, app::AppContext& context);

    /// The list.
    wxWindow* focusTarget() override;
    /// A fresh first page; asked for while one is on its way, one follows it.
    void reload() override { m_reloads.request(); }

    /// Accepts or declines one request; the row goes when the service has answered.
    void answer(const std::string& requesterId, bool accept);
    /// The selected row's menu (Accept, Decline, View profile), or null without a selection.
    std::unique_ptr<wxMenu> makeActionsMenu();

    const FollowRequestsSource& source() const { return m_source; }
    const PeoplePaging& paging() const { return m_paging; }
    kit::VirtualList* list() const { return m_list; }
    wxString statusText() const;

protected:
    void initUi() override;

private:
    void load(bool fresh, kit::ReloadGate::Ticket ticket = {});
    void showActions();
    void setStatus(const std::string& text);

    app::AppContext& m_context;
    FollowRequestsSource m_source;
    kit::VirtualList* m_list = nullptr;
    wxStaticText* m_status = nullptr;
    PeoplePaging m_paging;
    Connection m_realtimeConnection;
    kit::ReloadGate m_reloads{[this](kit::ReloadGate::Ticket ticket) { load(true, std::move(ticket)); }};
};

} // namespace sonvela::ui
