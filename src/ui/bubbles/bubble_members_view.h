#pragma once
// A bubble's people under a "Show" filter (members, join requests, invitations, muted, banned), with
// the moderation actions the member's role allows over each person.

#include "core/cancel_token.h"
#include "kit/view_panel.h"
#include "platform/clock.h"
#include "sdk/models/bubble.h"
#include "text/member_text.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxButton;
class wxChoice;
class wxMenu;
class wxStaticText;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class Avatars;

/// One row per member, in the service's order.
class BubbleMemberSource final : public kit::ListSource {
public:
    std::size_t count() const override { return members.size(); }
    std::string key(std::size_t row) const override { return members[row].profile.id; }
    wxString text(std::size_t row) const override;
    wxString steadyText(std::size_t row) const override;
    wxString cellText(std::size_t row, std::size_t column) const override;
    kit::ListImages* images() const override;
    int imageIndex(std::size_t row) const override;

    std::vector<sdk::models::BubbleMember> members;
    Avatars* avatars = nullptr;
    /// Where "now" comes from for the ages; the system clock unless a test pins it.
    const platform::Clock* clock = &platform::systemClock();
};

class BubbleMembersView final : public kit::ViewPanel {
public:
    BubbleMembersView(wxWindow* parent, app::AppContext& context, std::string publicId,
                      std::optional<int> show);
    ~BubbleMembersView() override;

    wxWindow* focusTarget() override;
    /// Reads the bubble, its filters and the list again.
    void reload() override;

    /// The selected person's menu: the profile, then the actions over them; null without a selection.
    std::unique_ptr<wxMenu> makeActionsMenu();
    /// Runs one action on a member, after its confirmation when it has one.
    void act(format::MemberAction action, const sdk::models::BubbleMember& member);
    /// Shows a filter (index into the offered filters), as the "Show" choice does.
    void chooseFilter(int index);
    /// The confirmation of Remove, Ban and Cancel invite; a test answers it.
    std::function<bool(wxWindow*, const kit::QuestionOptions&)> ask = kit::askYesNo;

    const BubbleMemberSource& source() const { return m_source; }
    kit::VirtualList* list() const { return m_list; }
    const std::vector<int>& filters() const { return m_filters; }
    int show() const { return m_show; }
    std::size_t pendingCount() const { return m_pendingCount; }
    wxChoice* showChoice() const { return m_showChoice; }
    wxButton* inviteButton() const { return m_invite; }
    wxString statusText() const;
    bool listLoading() const { return m_listLoading; }

protected:
    void initUi() override;

private:
    void loadList(bool announce);
    void applyFilters();
    void fillShowChoice();
    void showActions();
    std::string bubbleName() const;

    app::AppContext& m_context;
    const std::string m_publicId;
    std::optional<sdk::models::Bubble> m_bubble;
    std::vector<int> m_filters;
    int m_show = 0;
    std::size_t m_pendingCount = 0;
    BubbleMemberSource m_source;
    kit::VirtualList* m_list = nullptr;
    wxChoice* m_showChoice = nullptr;
    wxButton* m_invite = nullptr;
    wxStaticText* m_status = nullptr;
    bool m_listLoading = false;
};

} // namespace sonvela::ui
