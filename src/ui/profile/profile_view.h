#pragma once
// One member's page: the picture, a read-only summary, the button row, the pinned voxlets and the
// member's own voxlet feed. The signed-in member's own page adds editing, the photo and unpinning;
// another member's page adds following, blocking and the More menu. It is kept current by the
// program-wide follow and block notices, never by the return of an action.

#include "core/signal.h"
#include "kit/view_panel.h"
#include "ui/follow/block_actions.h"
#include "ui/profile/profile_rules.h"
#include "ui/voxlets/voxlet_list_source.h"

#include <memory>
#include <optional>
#include <string>

class wxButton;
class wxMenu;
class wxStaticText;
class wxTextCtrl;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class FeedView;
class PagePicture;

class ProfileView final : public kit::ViewPanel {
public:
    /// Stores the id and titles the page "Profile"; `init` builds it and starts the loads.
    ProfileView(wxWindow* parent, app::AppContext& context, std::string profileId);
    ~ProfileView() override;

    /// The summary.
    wxWindow* focusTarget() override;

    /// Reads the relationship again on another member's page (after a failed read the page works
    /// on the no-relation fallback until one succeeds).
    void reload() override;

    // The button handlers.
    void toggleFollow();
    void editOwnProfile();
    void showPhotoMenu();
    void showMore();
    /// The More menu as it would pop up now.
    std::unique_ptr<wxMenu> makeMoreMenu();

    // The photo menu's three actions.
    void uploadPhoto();
    void describePhoto();
    void removePhoto();

    /// Unpins the selected pinned voxlet (own page only).
    void unpinSelected();

    const ProfileState& state() const { return m_state; }
    Viewer viewer() const;
    bool isOwn() const { return isOwnProfile(m_state, viewer()); }
    std::string displayName() const { return profileDisplayName(m_state); }
    const VoxletListSource& pins() const { return m_pinsSource; }
    kit::VirtualList* pinsList() const { return m_pinsList; }
    wxTextCtrl* summary() const { return m_summary; }
    wxButton* messageButton() const { return m_message; }
    wxButton* followButton() const { return m_follow; }
    wxButton* moreButton() const { return m_more; }
    wxButton* followersButton() const { return m_followers; }
    wxButton* followingButton() const { return m_following; }
    wxButton* editButton() const { return m_edit; }
    wxButton* photoButton() const { return m_photo; }
    wxStaticText* pinsNoteLabel() const { return m_pinsNote; }
    wxStaticText* statusLine() const { return m_status; }
    FeedView* feed() const { return m_feed; }

    /// The block and unblock questions; the toolkit's box unless a test answers them.
    blockActions::Ask ask = kit::askYesNo;

protected:
    void initUi() override;

private:
    void loadProfile();
    void loadCounts();
    void loadRelationship();
    void loadPins();
    void loadOwnPhotos();
    void render();
    /// Gives the summary box the height of its whole text at its width.
    void fitSummary();
    void updatePicture();
    void showPins(const sdk::models::ProfilePins* pins);
    void onFollowChanged(const std::string& id, const std::string& status);
    void onBlockChanged(const std::string& id, bool blocked);
    void announceAndReload(const std::string& text);
    bool onPinsKey(wxKeyEvent& event);
    void showPinActions();
    const sdk::models::Voxlet* selectedPin() const;
    void setShown(wxWindow* control, bool shown);
    void setLabel(wxButton* button, const std::string& label);
    void speak(const std::string& text, int mode);
    void showRelationshipStatus();

    app::AppContext& m_context;
    ProfileState m_state;
    VoxletListSource m_pinsSource;
    kit::VirtualList* m_pinsList = nullptr;
    std::unique_ptr<PagePicture> m_picture;
    wxTextCtrl* m_summary = nullptr;
    int m_summaryWidth = 0;
    wxButton* m_message = nullptr;
    wxButton* m_follow = nullptr;
    wxButton* m_followers = nullptr;
    wxButton* m_following = nullptr;
    wxButton* m_edit = nullptr;
    wxButton* m_photo = nullptr;
    wxButton* m_more = nullptr;
    wxStaticText* m_pinsNote = nullptr;
    wxStaticText* m_status = nullptr;
    FeedView* m_feed = nullptr;
    Connection m_playbackConnection;
    Connection m_followConnection;
    Connection m_blockConnection;
};

} // namespace sonvela::ui
