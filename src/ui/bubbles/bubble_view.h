#pragma once
// One bubble: its summary, what the member may do with it (join, leave, post, members, invite, edit,
// copy its link, report, new-post notices), and its feed when the member may read the posts.

#include "core/cancel_token.h"
#include "core/result.h"
#include "kit/view_panel.h"
#include "sdk/models/bubble.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class FeedView;

class BubbleView final : public kit::ViewPanel {
public:
    /// Which membership ends.
    enum class Leaving { Leave = 0, CancelRequest = 1, DeclineInvite = 2 };

    BubbleView(wxWindow* parent, app::AppContext& context, std::string publicId);
    ~BubbleView() override;

    /// The summary.
    wxWindow* focusTarget() override;
    /// Reads the bubble again, and the feed.
    void reload() override;

    /// The leave question; a test answers it. Default: the kit's modal question.
    std::function<bool(wxWindow*, const kit::QuestionOptions&)> ask = kit::askYesNo;
    /// Puts text on the clipboard; false when the clipboard did not take it.
    std::function<bool(const wxString&)> copyText;

    const std::optional<sdk::models::Bubble>& bubble() const { return m_bubble; }
    wxTextCtrl* summary() const { return m_summary; }
    wxButton* membershipButton() const { return m_membership; }
    wxButton* declineButton() const { return m_decline; }
    wxButton* postButton() const { return m_post; }
    wxButton* membersButton() const { return m_members; }
    wxButton* inviteButton() const { return m_invite; }
    wxButton* editButton() const { return m_edit; }
    wxButton* copyLinkButton() const { return m_copyLink; }
    wxButton* reportButton() const { return m_report; }
    wxCheckBox* notifyBox() const { return m_notify; }
    wxStaticText* lockLabel() const { return m_lock; }
    FeedView* feed() const { return m_feed; }
    std::int64_t pendingRequests() const { return m_pendingRequests; }
    bool busy() const { return m_busy; }

    void pressMembership();
    void leave(Leaving what);
    void setNotify(bool on);
    void copyLink();
    void openMembers();
    void invite();
    void edit();

protected:
    void initUi() override;

private:
    void load();
    void loadRequests();
    void refresh();
    void actionFailed(const Error& error, const std::string& fallback);
    void showFeed(bool show);
    void hideAll();

    app::AppContext& m_context;
    const std::string m_publicId;
    std::optional<sdk::models::Bubble> m_bubble;
    FeedView* m_feed = nullptr;
    std::int64_t m_pendingRequests = 0;
    bool m_busy = false;
    wxTextCtrl* m_summary = nullptr;
    wxButton* m_membership = nullptr;
    wxButton* m_decline = nullptr;
    wxButton* m_post = nullptr;
    wxButton* m_members = nullptr;
    wxButton* m_invite = nullptr;
    wxButton* m_edit = nullptr;
    wxButton* m_copyLink = nullptr;
    wxButton* m_report = nullptr;
    wxCheckBox* m_notify = nullptr;
    wxStaticText* m_lock = nullptr;
};

} // namespace sonvela::ui
