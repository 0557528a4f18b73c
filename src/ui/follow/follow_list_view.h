#pragma once
// A profile's followers, or the people it follows: paged on demand, with the viewer's follow state
// on each row kept current by the program-wide follow notices.

#include "core/signal.h"
#include "kit/view_panel.h"
#include "sdk/requests/follow_requests.h"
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

using sdk::FollowListKind;

class FollowListView final : public kit::ViewPanel {
public:
    FollowListView(wxWindow* parent, app::AppContext& context, std::string profileId, FollowListKind kind);

    /// The list.
    wxWindow* focusTarget() override;
    /// A fresh first page.
    void reload() override { load(true); }

    /// The selected row's menu (View profile, and the follow item for others while signed in), or
    /// null without a selection.
    std::unique_ptr<wxMenu> makeActionsMenu();

    const FollowListSource& source() const { return m_source; }
    const PeoplePaging& paging() const { return m_paging; }
    kit::VirtualList* list() const { return m_list; }
    wxString statusText() const;

protected:
    void initUi() override;

private:
    void load(bool reset);
    void showActions();
    void onFollowChanged(const std::string& id, const std::string& status);
    void setStatus(const std::string& text);

    app::AppContext& m_context;
    const std::string m_profileId;
    const FollowListKind m_kind;
    FollowListSource m_source;
    kit::VirtualList* m_list = nullptr;
    wxStaticText* m_status = nullptr;
    PeoplePaging m_paging;
    Connection m_followConnection;
};

} // namespace sonvela::ui
