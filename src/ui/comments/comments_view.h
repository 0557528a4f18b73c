#pragma once
// The comments pane of one voxlet page: the comments in time order (moving onto the top row fetches
// older ones), the composer for text comments and replies, its own player for audio comments, and
// the live comment events of this voxlet.

#include "core/signal.h"
#include "kit/view_panel.h"
#include "sdk/models/comment.h"
#include "sdk/models/comment_response.h"
#include "sdk/models/create_requests.h"
#include "sdk/models/voxlet.h"
#include "ui/comments/comment_list_source.h"
#include "ui/comments/comment_store.h"
#include "ui/compose/page_takes.h"
#include "ui/compose/voice_clip.h"
#include "ui/feeds/view_timer.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxButton;
class wxKeyEvent;
class wxMenu;
class wxStaticText;
class wxTextCtrl;

namespace sonvela::app {
struct AppContext;
}
namespace sonvela::audio {
class ContentPlayer;
}
namespace sonvela::platform {
class Clock;
}

namespace sonvela::ui {

class CommentsView final : public kit::ViewPanel {
public:
    /// Keeps the state only; `init` builds the pane and asks for the first page.
    CommentsView(wxWindow* parent, app::AppContext& context, sdk::models::Voxlet voxlet,
                 TimerFactory timers = toolkitTimers(), const platform::Clock* clock = nullptr);
    /// Stops the pane's player and takes it off the playback controller before anything goes.
    ~CommentsView() override;

    /// A newer copy of the voxlet: the composer follows its comments_closed.
    void updateVoxlet(const sdk::models::Voxlet& voxlet);
    /// The member moderates the voxlet's bubble and may delete every comment; set by the page.
    bool canModerate = false;
    /// Runs when a comment of this voxlet was posted or deleted, here or live, so the page's comment
    /// count can follow; may be empty.
    std::function<void()> onCommentsChanged;

    const CommentListSource& source() const { return m_source; }
    kit::VirtualList* list() const { return m_list; }
    wxTextCtrl* composer() const { return m_composer; }
    wxStaticText* statusLine() const { return m_status; }
    const std::optional<sdk::models::Comment>& replyTarget() const { return m_replyTo; }
    /// The comment menu for the selected comment and the kept audio comments, or null when there is
    /// neither.
    std::unique_ptr<wxMenu> makeActionsMenu();
    /// The comment pane's key handling for the page: Ctrl+R, Ctrl+Shift+R, and Escape while recording.
    bool handleKey(wxKeyEvent& event);
    /// True when leaving loses no typed comment, or the member chose to discard it; else the focus
    /// goes back to the box.
    bool confirmDiscardText();
    /// The discard question; a test answers it instead of a person.
    std::function<bool(const kit::QuestionOptions&)> ask;

    void sendText();
    void toggleRecording();
    /// Shown while the voxlet keeps audio comments that did not post.
    wxButton* postAgainButton() const { return m_postAgain; }
    /// Beside it: throws the oldest kept audio comment away.
    wxButton* discardKeptButton() const { return m_discardKept; }
    /// Posts the oldest kept audio comment again.
    void postKeptAudio();
    /// Throws the oldest kept audio comment away.
    void discardKeptAudio();
    void startReply(const sdk::models::Comment& comment);
    void cancelReply();

protected:
    void initUi() override;

private:
    void load(CommentPage page);
    void fetchNewest();
    std::vector<sdk::models::Comment> appendNewComments(std::vector<sdk::models::Comment> incoming);
    void postComment(sdk::models::CreateCommentRequest request);
    void updateComposer();
    void updateStatus();
    void commentsChanged();
    void setStatus(const wxString& text);
    bool canComment() const;
    const sdk::models::Comment* selectedComment() const;
    void showActions();
    void appendCommentActions(wxMenu& menu, const sdk::models::Comment& comment);
    /// Keeps what the box holds as the member types it.
    void keepDraft();
    std::string myUserId() const;
    void react(const std::string& commentId, const std::string& reactionType);
    void remove(const std::string& commentId);
    void copyText(const sdk::models::Comment& comment);
    void goToReplied(const std::string& parentId);
    void toggleAudio(const sdk::models::Comment& comment);
    void sendAudio(double seconds);
    void updateKeptAudio();
    void discardRecording(bool announce);
    void onRecordingError(const std::string& message);
    bool onListKey(wxKeyEvent& event);
    bool composerHasFocus() const;
    void speak(const std::string& text, int mode);

    app::AppContext& m_context;
    sdk::models::Voxlet m_voxlet;
    CommentListSource m_source;
    kit::VirtualList* m_list = nullptr;
    std::optional<std::string> m_cursor;
    bool m_hasMore = false;
    bool m_loaded = false; ///< the newest page was read: what the pane lists is what the voxlet held
    PageLoads m_loads;
    bool m_posting = false;
    std::optional<sdk::models::Comment> m_replyTo;
    Connection m_newConnection;
    Connection m_deleteConnection;
    TimerFactory m_timers;
    std::unique_ptr<ViewTimer> m_newestTimer;
    bool m_newestRetried = false;
    bool m_followedLast = false; ///< the last append moved the selection onto the new last row
    std::unique_ptr<audio::ContentPlayer> m_player;
    Connection m_speedConnection;
    Connection m_stopConnection;
    std::string m_playingId;
    VoiceClip m_clip;
    PageTakes<sdk::models::CommentSuccessResponse> m_takes;

    wxStaticText* m_status = nullptr;
    wxStaticText* m_replying = nullptr;
    wxStaticText* m_closed = nullptr;
    wxTextCtrl* m_composer = nullptr;
    wxButton* m_actions = nullptr;
    wxButton* m_send = nullptr;
    wxButton* m_record = nullptr;
    wxButton* m_postAgain = nullptr;
    wxButton* m_discardKept = nullptr;
    wxButton* m_cancelReply = nullptr;
};

} // namespace sonvela::ui
