/*
 * Records one clip at a time and watches it with a timer on the owner window. start() throws the
 * earlier take away, picks a file, enters it in the kept store and only then starts the recorder;
 * after that stop() ends the take and keeps it, release() hands it over and discard() removes it.
 * The path and the kept id describe the same take, so they are cleared together. uploadReleased()
 * uses no member, so it works once the clip is gone.
 */
#include "ui/compose/voice_clip.h"

#include "a11y/announcer.h"
#include "api/still_sending.h"
#include "audio/content_player.h"
#include "audio/device_words.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "context/kept_takes.h"
#include "context/prefs.h"
#include "kit/context_helpers.h"
#include "playback/playback_controller.h"
#include "upload/uploader.h"

#include <wx/event.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <system_error>
#include <utility>

namespace sonvela::ui {

namespace {
// In milliseconds: tick() notices a hidden page or a failed recorder within about a quarter of a
// second.
constexpr int kWatchMs = 250;
} // namespace

// The error_code form does not throw when the file is missing or locked, which matters because
// ~VoiceClip() gets here through discard().
void deleteTakeFile(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

bool isCtrlR(const wxKeyEvent& event) {
    return event.GetKeyCode() == 'R' && event.GetModifiers() == wxMOD_CONTROL;
}

bool isCtrlShiftR(const wxKeyEvent& event) {
    return event.GetKeyCode() == 'R' && event.GetModifiers() == (wxMOD_CONTROL | wxMOD_SHIFT);
}

// The top-level test comes before IsShown(), so a hidden frame itself does not count as hidden,
// only the windows inside it. A null window gives true.
bool isShownInTopLevel(const wxWindow* window) {
    for (const wxWindow* w = window; w; w = w->GetParent()) {
        if (w->IsTopLevel())
            return true;
        if (!w->IsShown())
            return false;
    }
    return true;
}

// wxID_ANY gives the timer an id of its own, so the handler hears this timer alone among the
// owner's. `owner` must outlive the clip, as the destructor unbinds from it.
VoiceClip::VoiceClip(app::AppContext& context, std::string prefix, app::TakeKind kind, std::string place,
                     wxWindow* owner, std::function<void(const std::string&)> onError)
    : m_context(context), m_prefix(std::move(prefix)), m_kind(kind), m_place(std::move(place)),
      m_owner(owner), m_onError(std::move(onError)), m_timer(owner, wxID_ANY) {
    m_owner->Bind(wxEVT_TIMER, &VoiceClip::onTimer, this, m_timer.GetId());
}

VoiceClip::~VoiceClip() {
    discard();
    m_owner->Unbind(wxEVT_TIMER, &VoiceClip::onTimer, this, m_timer.GetId());
}

void VoiceClip::onTimer(wxTimerEvent&) {
    tick();
}

std::optional<std::string> VoiceClip::start() {
    if (m_context.playback &&
        m_context.playback->contentPlayer().status().state == audio::ContentPlayer::Playing)
        m_context.playback->togglePause();
    discard();
    // Recorded where a take that doesn't go out is kept across an exit, else in the private
    // temporary folder (both 0700); the recorder creates the file exclusively.
    if (auto kept = app::KeptTakes::of(m_context).newTakePath(m_prefix)) {
        m_clipPath = std::move(*kept);
    } else {
        auto path = audio::Recorder::temporaryPath(m_prefix);
        if (!path)
            return std::string("Couldn't create the recording file");
        m_clipPath = std::move(path).value();
    }
    // Kept from its first moment: a crash while it records leaves it offered on its page.
    app::KeptTake take;
    take.kind = m_kind;
    take.place = m_place;
    // Copied now, so setPlaceName() counts for this take only when called before start().
    take.placeName = m_placeName;
    take.owner = m_context.auth ? m_context.auth->userId() : std::string();
    take.file = m_clipPath;
    m_keptId = app::KeptTakes::of(m_context).startTake(std::move(take));
    const auto prefs = app::Prefs::recording();
    if (!m_recorder.start(m_clipPath, {prefs.microphone, prefs.mono, prefs.level})) {
        auto text = m_recorder.status().error;
        discard();
        return text;
    }
    m_timer.Start(kWatchMs, wxTIMER_CONTINUOUS);
    return std::nullopt;
}

double VoiceClip::stop() {
    // With the timer stopped, hiding the page no longer throws the finished take away.
    m_timer.Stop();
    m_recorder.stop();
    return m_recorder.status().seconds;
}

void VoiceClip::discard() {
    m_timer.Stop();
    m_recorder.stop();
    // Id 0 means the take has no entry in the kept store, so its file has to be deleted here.
    if (m_keptId != 0)
        app::KeptTakes::of(m_context).discard(std::exchange(m_keptId, 0)); // the file goes with it
    else if (!m_clipPath.empty())
        deleteTakeFile(m_clipPath);
    m_clipPath.clear();
}

bool VoiceClip::isRecording() const {
    const int state = m_recorder.status().state;
    return state == audio::Recorder::Recording || state == audio::Recorder::Paused;
}

std::uint64_t VoiceClip::release() {
    m_timer.Stop();
    m_recorder.stop();
    // Only the path is forgotten, not the file: a later discard() finds id 0 and an empty path and
    // deletes nothing. A caller that needs the path reads clipPath() first.
    m_clipPath.clear();
    return std::exchange(m_keptId, 0);
}

void VoiceClip::uploadReleased(app::AppContext& context, const std::filesystem::path& file, double seconds,
                               std::function<void()> stalled, std::function<void(Result<std::string>)> done) {
    // Without an uploader `done` runs before this function returns, so callers must be ready for
    // that.
    if (!context.uploader) {
        done(Error{0, "upload", "Uploading isn't available.", {}});
        return;
    }
    // A send that stands still is said once, so a stalled link is not heard as silence.
    context.uploader->uploadFile(
        file, seconds, CancelToken(),
        [stalled = std::move(stalled)](upload::Progress progress) {
            if (progress.stage == 2 && stalled)
                stalled();
        },
        std::move(done));
}

void VoiceClip::tick() {
    const auto status = m_recorder.status();
    // The clip waits, with a gap, while its microphone is away with the sound server.
    if (status.deviceLost != m_saidMicrophoneLost) {
        m_saidMicrophoneLost = status.deviceLost;
        kit::speak(m_context, status.deviceLost ? audio::kSoundDeviceLost : audio::kSoundDeviceBack,
                   a11y::kQueue);
    }
    const bool failed = status.state == audio::Recorder::Failed;
    if (!failed && isShownInTopLevel(m_owner))
        return;
    // Done before the owner is told, so inside m_onError keptId() is 0 and clipPath() is empty.
    // `status` is a copy, so its error text outlives the take.
    discard();
    m_onError(failed ? status.error : std::string());
}

} // namespace sonvela::ui
