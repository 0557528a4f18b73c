#pragma once
// The Messages tab's root: the group invitations waiting for an answer (shown only while there are
// some) above the member's conversations, 25 at a time; the list follows the live message and
// conversation events and keeps its selection by conversation.

#include "core/cancel_token.h"
#include "core/signal.h"
#include "kit/reload_gate.h"
#include "kit/view_panel.h"
#include "ui/conversations/conversation_list_sources.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

class wxMenu;
class wxStaticText;

namespace sonvela::app {
struct AppContext;
}
namespace sonvela::platform {
class Clock;
}
namespace sonvela::realtime {
struct Event;
}

namespace sonvela::ui {

class ConversationsView final : public kit::ViewPanel {
public:
    /// Keeps the state only; `init` builds the screen and asks for the first page.
    ConversationsView(wxWindow* parent, app::AppContext& context, const platform::Clock* clock = nullptr);
    ~ConversationsView() override;

    wxWindow* focusTarget() override;
    /// F5 and the live events: the first page again, keeping the selected conversation. Asked for
    /// while one is on its way, a single reload follows it.
    void reload() override;

    /// The menu the "Actions…" button pops up, or null when no conversation is selected.
    std::unique_ptr<wxMenu> makeActionsMenu();
    /// The first loaded row of that conversation, or null.
    sdk::models::ConversationListItem* find(std::int64_t conversationId);
    /// True when the focus is on that conversation's row: a message arriving there changes the
    /// row's text, which the list tells anew and a running screen reader reads.
    bool focusedOn(std::int64_t conversationId) const;
    void onRealtime(const realtime::Event& event);
    void open(std::size_t row);
    void markRead(std::int64_t conversationId);
    void markAllRead();
    void archive(std::int64_t conversationId);
    /// Sends the chosen end of muting (empty to unmute) and shows the service's answer in the row.
    void mute(std::int64_t conversationId, std::optional<std::string> until);
    void answerInvitation(std::int64_t conversationId, bool join);

    const ConversationListSource& conversations() const { return m_conversations; }
    const InvitationListSource& invitations() const { return m_invitations; }
    kit::VirtualList* conversationList() const { return m_conversationList; }
    kit::VirtualList* invitationList() const { return m_invitationList; }
    wxStaticText* statusLine() const { return m_status; }
    /// A reload of the first page is on its way or waiting behind one.
    bool reloading() const { return m_reloads.inFlight() || m_reloads.waiting(); }

    /// The archive question; a test answers it.
    std::function<bool(wxWindow*, const kit::QuestionOptions&)> ask = kit::askYesNo;

protected:
    void initUi() override;

private:
    void load(bool fresh, kit::ReloadGate::Ticket ticket = {});
    void loadInvitations();
    void showInvitation();
    void showActions();
    void setStatus(const wxString& text);
    void updateStatus();
    void speak(const std::string& text, int mode);

    app::AppContext& m_context;
    ConversationListSource m_conversations;
    InvitationListSource m_invitations;
    kit::VirtualList* m_conversationList = nullptr;
    kit::VirtualList* m_invitationList = nullptr;
    CancelToken m_lifetimeToken;
    CancelToken m_loadToken;
    std::optional<std::string> m_nextCursor;
    bool m_hasMore = false;
    bool m_loading = false;
    /// Archived while a load was on its way: that load's page may still list them.
    std::unordered_set<std::int64_t> m_archivedDuringLoad;
    Connection m_realtimeConnection;

    wxStaticText* m_status = nullptr;
    kit::ReloadGate m_reloads{[this](kit::ReloadGate::Ticket ticket) { load(true, std::move(ticket)); }};
};

} // namespace sonvela::ui
