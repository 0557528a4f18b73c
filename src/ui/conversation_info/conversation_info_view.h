#pragma once
// The "Conversation info" page of one conversation. For a group: its picture, an About summary, the
// members and open invitations, and the group actions by role (add people, rename, who may add,
// the photo, mute, leave). For a direct conversation: the other person, their profile and muting.
// Every change goes to the service and ends in a fresh load, so the page shows the service's state.
// A member removed from the group keeps the page, read-only: the people it last showed and why.

#include "core/result.h"
#include "core/signal.h"
#include "kit/view_panel.h"
#include "sdk/models/conversation_detail.h"
#include "ui/conversation_info/member_sources.h"
#include "ui/form_error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class wxButton;
class wxCheckBox;
class wxMenu;
class wxTextCtrl;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class PagePicture;

class ConversationInfoView final : public kit::ViewPanel {
public:
    ConversationInfoView(wxWindow* parent, app::AppContext& context, std::int64_t conversationId);
    ~ConversationInfoView() override;

    /// The summary box.
    wxWindow* focusTarget() override;
    /// Loads the conversation again.
    void reload() override;

    /// The selected member's menu, or null without a selection or a loaded conversation.
    std::unique_ptr<wxMenu> makeMemberMenu();
    /// The selected invitation's menu; null (after saying why) when the member may not cancel it.
    std::unique_ptr<wxMenu> makeInvitationMenu();
    /// The muting menu, or null before the conversation is loaded.
    std::unique_ptr<wxMenu> makeMuteMenu();
    void addPeople();
    void rename();
    void leave();
    void setMembersCanAdd(bool canAdd);

    /// The questions before removing, handing over and leaving; a test answers them itself.
    std::function<bool(wxWindow*, const kit::QuestionOptions&)> ask = kit::askYesNo;
    /// The group name dialog: the entered text, or nothing when cancelled.
    std::function<std::optional<std::string>(wxWindow*, const std::string& current)> askName;

    std::int64_t conversationId() const { return m_conversationId; }
    const std::optional<sdk::models::ConversationDetail>& detail() const { return m_detail; }
    /// The member was removed from the group: the page stays, read-only, saying so.
    bool removed() const { return m_removed; }
    /// How many loads have been answered, successfully or not.
    int loadsAnswered() const { return m_loadsAnswered; }
    wxTextCtrl* summary() const { return m_summary; }
    wxButton* button(const std::string& name) const;
    wxCheckBox* onlyAdminsBox() const { return m_onlyAdmins; }
    /// The line under the buttons that shows why the last rename was refused, until the next one.
    wxStaticText* refusalLine() const { return m_refusal.line(); }
    kit::VirtualList* memberList() const { return m_memberList; }
    kit::VirtualList* invitedList() const { return m_invitedList; }
    const MemberListSource& members() const { return m_memberSource; }
    const InvitedListSource& invited() const { return m_invitedSource; }

protected:
    void initUi() override;

private:
    void load();
    void render();
    void showMemberActions();
    void showInvitationActions();
    void showMute();
    void showPhotoMenu();
    void cancelInvitation(const std::string& userId, const std::string& name);
    void removeMember(const std::string& userId, const std::string& name);
    void setRole(const std::string& userId, const std::string& role, const std::string& name);
    void uploadPhoto();
    void describePhoto();
    void removePhoto();
    void announceAndReload(const std::string& text);
    void failed(const std::string& what, const Error& error);
    void openOtherProfile();
    /// Says who came into the group and who left it, between two loads.
    void sayMembersChanged(const std::vector<sdk::models::ConversationParticipant>& before,
                           const std::vector<sdk::models::ConversationParticipant>& after);
    void showControl(wxWindow* control, bool show);
    void onRemoved();

    app::AppContext& m_context;
    const std::int64_t m_conversationId;
    const std::string m_myUserId;
    std::optional<sdk::models::ConversationDetail> m_detail;
    std::string m_uploadStatus;
    bool m_uploading = false;
    bool m_removed = false;
    /// The load on its way was asked by a live event: who came into the group or left it is said.
    bool m_liveReload = false;
    /// People the member's own add or remove concerns: that action says them, so a live reload does not.
    std::vector<std::string> m_ownMemberChanges;
    int m_loadsAnswered = 0;
    MemberListSource m_memberSource;
    InvitedListSource m_invitedSource;
    kit::VirtualList* m_memberList = nullptr;
    kit::VirtualList* m_invitedList = nullptr;
    std::unique_ptr<PagePicture> m_picture;
    wxTextCtrl* m_summary = nullptr;
    wxButton* m_profile = nullptr;
    wxButton* m_add = nullptr;
    wxButton* m_rename = nullptr;
    wxButton* m_photo = nullptr;
    wxButton* m_mute = nullptr;
    wxButton* m_leave = nullptr;
    wxCheckBox* m_onlyAdmins = nullptr;
    FormError m_refusal;
    Connection m_updatedConnection;
    Connection m_invitationsConnection;
    Connection m_removedConnection;
};

} // namespace sonvela::ui
