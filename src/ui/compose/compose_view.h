#pragma once
// The new-voxlet composer: the audio (a take, a file or a link, uploaded through the uploader), the
// title, where it goes and who sees it, the posting and import allowances, and Publish. It is the
// only view of the composer window, which closes it through `onClose`.

#include "audio/content_player.h"
#include "audio/recorder.h"
#include "context/kept_record.h"
#include "core/cancel_token.h"
#include "core/result.h"
#include "core/signal.h"
#include "kit/busy_button.h"
#include "kit/view_panel.h"
#include "sdk/models/bubble.h"
#include "sdk/models/subscription.h"
#include "sdk/models/summary.h"
#include "sdk/models/zone_list.h"
#include "text/composer_text.h"
#include "ui/form_error.h"

#include <wx/timer.h>
#include <wx/weakref.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

namespace sonvela::app {
struct AppContext;
}
namespace sonvela::upload {
struct Progress;
}

namespace sonvela::ui {

class ComposeView final : public kit::ViewPanel {
public:
    ComposeView(wxWindow* parent, app::AppContext& ctx);
    /// Cancels its requests and uploads, stops the take and its playback, deletes the take file.
    ~ComposeView() override;

    /// Called when the composer is done with: after "Discard" and after a publish.
    std::function<void()> onClose;
    /// The discard question; a test answers it instead of a person.
    std::function<bool(const kit::QuestionOptions&)> ask;
    /// Asks for the audio file to upload (empty when the member cancels); the open dialog unless a
    /// test chooses instead of a person.
    std::function<std::optional<std::filesystem::path>()> chooseAudioFile;

    /// True when closing loses nothing, or the member chose to discard; while a publish is out, when
    /// the member chose to close and let it go out.
    bool confirmDiscard();
    /// Keeps what the composer holds for the next composer when it goes without the member's say (the
    /// program ends, the member signs out); nothing once it was discarded or published.
    void keepUnfinished();
    /// Reloads the allowances and gives the focus back to the control last used.
    void restoreFocus();
    /// Makes that bubble the preferred destination.
    void preferBubble(const std::string& bubbleId);
    wxWindow* focusTarget() override;

    /// What the composer holds (for its window and tests).
    bool hasContent() const;
    const std::optional<std::string>& audioFileId() const { return m_audioFileId; }
    const std::filesystem::path& takePath() const { return m_takePath; }
    const std::vector<format::PostTarget>& targets() const { return m_targets; }
    /// The take's own player.
    const audio::ContentPlayer& takePlayer() const { return m_player; }
    wxString statusText() const;

protected:
    void initUi() override;

private:
    // The form.
    void requestClose();
    void showTargetRows();
    void updateVisibilityDescription();
    void showSourceRows();
    void setStatus(const std::string& text, bool speak);
    /// Shows and says an upload state or progress, which a newer one replaces while it waits.
    void setUploadStatus(const std::string& text, bool progress);
    void say(const std::string& text, int mode);
    // The audio.
    void toggleRecording();
    void togglePauseRecording();
    void updateRecordingUi();
    void playBack();
    void discardTake();
    void keepFailedTake();
    void uploadTakeAgain();
    std::optional<std::filesystem::path> askForAudioFile();
    void chooseFile();
    void importLink();
    void startUpload(const std::filesystem::path& file, std::optional<double> seconds);
    void onUploadProgress(const upload::Progress& progress);
    void onAudioResult(Result<std::string> result, bool import);
    void abandonAudio();
    // Destinations, allowances and publishing.
    void loadTargets();
    void loadBubbles();
    void rebuildTargets();
    const format::PostTarget* currentTarget() const;
    void loadDefaultVisibility();
    void loadLimits();
    void updateLimitTexts();
    std::string postLimitText() const;
    void publish();
    // The voxlet as kept work (compose_kept.cpp).
    app::KeptVoxlet currentVoxlet() const;
    /// Writes what the composer holds to its kept record (made with the first take or word).
    void keepNow();
    /// The member threw the voxlet away: its record goes, with its take.
    void discardKept();
    void restoreKept();

    app::AppContext& m_ctx;
    audio::Recorder m_recorder;
    audio::ContentPlayer m_player;
    std::filesystem::path m_takePath;
    std::optional<std::string> m_audioFileId;
    /// Set after a processing time-out: the audio the service still works on, waited for again.
    std::optional<std::string> m_processingId;
    std::string m_audioFailure; ///< why the last upload or import failed; Publish says it
    bool m_preparing = false;
    double m_takeSeconds = 0;        ///< the length of the take, for uploading it again
    bool m_uploadingTake = false;    ///< the current upload is the take's
    bool m_takeUploadFailed = false; ///< the take's last upload failed; it can go up again
    int m_uploadQuarter = 0;
    bool m_publishing = false;
    bool m_finished = false;    ///< discarded or published by the member: nothing to keep
    std::uint64_t m_keptId = 0; ///< the voxlet's record in the kept store; 0 before it has content
    CancelToken m_requests;
    CancelToken m_uploadCancel;
    wxTimer m_recordingTimer;
    bool m_saidMicrophoneLost = false; ///< the member heard that the take's microphone went
    wxTimer m_limitsTimer;
    std::optional<sdk::models::SummaryLimits> m_limits;
    std::optional<sdk::models::MySubscription> m_subscription;
    wxWeakRef<wxWindow> m_lastFocus;
    std::vector<sdk::models::Zone> m_zones;
    std::vector<sdk::models::Bubble> m_bubbles;
    std::vector<format::PostTarget> m_targets;
    bool m_zonesLoaded = false;
    bool m_zonesFailed = false;
    bool m_bubblesLoaded = false;
    std::string m_preferredBubble;
    std::optional<format::PostTarget> m_keptTarget; ///< a kept voxlet's zone, chosen once the targets come
    bool m_visibilityKept = false;                  ///< a kept voxlet's visibility was put back
    int m_source = 0;
    Connection m_stopAllConnection;

    wxChoice* m_sourceChoice = nullptr;
    wxButton* m_record = nullptr;
    wxButton* m_pause = nullptr;
    wxButton* m_playBack = nullptr;
    wxButton* m_discard = nullptr;
    wxButton* m_uploadAgain = nullptr;
    wxTextCtrl* m_elapsed = nullptr;
    wxTextCtrl* m_file = nullptr;
    wxTextCtrl* m_link = nullptr;
    wxCheckBox* m_rights = nullptr;
    wxStaticText* m_importLimit = nullptr;
    wxTextCtrl* m_audioStatus = nullptr;
    wxTextCtrl* m_title = nullptr;
    wxChoice* m_target = nullptr;
    wxStaticText* m_targetDescription = nullptr;
    wxChoice* m_visibility = nullptr;
    wxStaticText* m_visibilityDescription = nullptr;
    wxCheckBox* m_explicit = nullptr;
    wxCheckBox* m_ai = nullptr;
    wxStaticText* m_postLimit = nullptr;
    FormError m_error; ///< why the last Publish was refused, until the next one
    wxButton* m_publish = nullptr;
    std::unique_ptr<kit::BusyButton> m_publishBusy;
};

} // namespace sonvela::ui
