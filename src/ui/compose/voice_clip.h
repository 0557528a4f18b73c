#pragma once
// One short spoken clip for a comment or a message: recorded from the microphone into an Ogg Opus
// file in the kept takes' private folder (the private temporary folder when there is none), kept
// there as the member's work from its first moment, so a crash while it records leaves it offered on
// its page, and, when its owner asks, handed over and uploaded for an audio file id with no page
// attached, so it outlives the page that recorded it.
// The clip shows nothing; its owner keeps the record control, the shortcut and every message.

#include "audio/recorder.h"
#include "context/kept_record.h"
#include "core/cancel_token.h"
#include "core/result.h"

#include <wx/timer.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

class wxKeyEvent;
class wxWindow;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// Ctrl+R and nothing more (no Shift, Alt or Meta): the record shortcut of the clip's owners.
bool isCtrlR(const wxKeyEvent& event);
/// Ctrl+Shift+R and nothing more: their pages' key for sending a kept take again.
bool isCtrlShiftR(const wxKeyEvent& event);

/// Deletes a take's file; a failure only leaves it behind.
void deleteTakeFile(const std::filesystem::path& file);

/// True while `window` and every parent up to its top-level window are shown.
bool isShownInTopLevel(const wxWindow* window);

class VoiceClip {
public:
    /// `prefix` names the clip files ("sonvela-comment"); `kind` and `place` say where its takes go;
    /// `onError` hears a clip that stopped by itself: the recorder's failure text, or an empty text
    /// when the owner was hidden.
    VoiceClip(app::AppContext& context, std::string prefix, app::TakeKind kind, std::string place,
              wxWindow* owner, std::function<void(const std::string&)> onError);
    /// Deletes a clip file not handed over; an upload of a released one goes on.
    ~VoiceClip();
    VoiceClip(const VoiceClip&) = delete;
    VoiceClip& operator=(const VoiceClip&) = delete;

    /// Begins a new take, pausing the voxlet that plays; the recorder's failure text when it fails.
    std::optional<std::string> start();
    /// What the member calls the place, said where the take waits ("Jonas Berg").
    void setPlaceName(std::string name) { m_placeName = std::move(name); }
    /// Ends the take and gives its length in seconds (0.0 when no audio arrived); the file stays.
    double stop();
    /// Ends any take and throws it away with its file; harmless in every state.
    void discard();
    /// Recording or paused.
    bool isRecording() const;
    /// Hands the stopped take over to the caller (its id in the kept store), who sends or discards
    /// it; the clip then has none.
    std::uint64_t release();
    /// Uploads a released clip file (of `seconds`) with no page attached: `done` gets the audio file
    /// id or the Error on the UI thread even when the page that recorded it has gone. The file is
    /// left as it is, so a failed upload keeps the recording. `stalled` hears that its bytes stopped
    /// moving (the send's wait says so, once).
    static void uploadReleased(app::AppContext& context, const std::filesystem::path& file, double seconds,
                               std::function<void()> stalled, std::function<void(Result<std::string>)> done);

    /// The current clip file; empty when there is none.
    const std::filesystem::path& clipPath() const { return m_clipPath; }
    /// The current take's id in the kept store; 0 when there is none.
    std::uint64_t keptId() const { return m_keptId; }

private:
    void tick();
    void onTimer(wxTimerEvent& event);

    app::AppContext& m_context;
    std::string m_prefix;
    app::TakeKind m_kind;
    std::string m_place;
    std::string m_placeName;
    wxWindow* m_owner;
    std::function<void(const std::string&)> m_onError;
    wxTimer m_timer;
    bool m_saidMicrophoneLost = false; ///< the member heard that the clip's microphone went
    audio::Recorder m_recorder;
    std::filesystem::path m_clipPath;
    std::uint64_t m_keptId = 0;
};

} // namespace sonvela::ui
