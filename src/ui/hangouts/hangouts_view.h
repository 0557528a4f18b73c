#pragma once
// The Hangouts tab while the member is in no hangout: the live public hangouts, one sentence each,
// refreshed when one opens or closes and once a hangout just left has let its room go. Joining goes
// through the callback its creator supplies.

#include "core/signal.h"
#include "kit/reload_gate.h"
#include "kit/view_panel.h"
#include "ui/feeds/view_timer.h"
#include "ui/hangouts/hangout_list_source.h"

#include <functional>
#include <memory>
#include <string>

class wxMenu;
class wxStaticText;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class HangoutsView final : public kit::ViewPanel {
public:
    using JoinHook = std::function<void(const std::string& id, const std::string& title)>;

    HangoutsView(wxWindow* parent, app::AppContext& ctx, JoinHook onJoin);
    ~HangoutsView() override;

    wxWindow* focusTarget() override;
    /// The list again; asked for while one is on its way (a burst of live events), one follows it.
    void reload() override;

    /// The actions menu for the selected row (or only "New hangout…" without one).
    std::unique_ptr<wxMenu> makeActionsMenu();
    void showActions();
    /// "Who is on stage" for one hangout, then joins or opens a speaker's profile.
    void peek(const sdk::models::HangoutInfo& info);
    /// The "New hangout" form; joins the hangout it creates.
    void startHangout();

    const HangoutListSource& source() const { return m_source; }
    kit::VirtualList* list() const { return m_list; }
    wxString statusText() const;

protected:
    void initUi() override;

private:
    void load(kit::ReloadGate::Ticket ticket);

    app::AppContext& m_ctx;
    JoinHook m_onJoin;
    HangoutListSource m_source;
    kit::VirtualList* m_list = nullptr;
    wxStaticText* m_status = nullptr;
    sonvela::Connection m_events;
    sonvela::Connection m_leaveDone;
    /// One more read a moment after a leave's: the service may hear of the leave after the room closed.
    std::unique_ptr<ViewTimer> m_readAgain;
    kit::ReloadGate m_reloads{[this](kit::ReloadGate::Ticket ticket) { load(std::move(ticket)); }};
};

} // namespace sonvela::ui
