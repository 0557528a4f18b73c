#pragma once
// Harmless services for every service pointer of an app::AppContext that a test leaves empty, so a
// screen or the main window runs as in the program, where every pointer is set: a recording
// announcer, a sign-in session nobody signs into, an update service of no packaged install, an API client
// whose transport answers 404, a playback controller on the manual audio device, an uploader over that
// client, a realtime service that never connects, silent interface sounds and an empty picture cache. A test
// sets the services it cares about first, then calls `fill`; the stand-ins must outlive every window that
// uses the context.

#include "a11y/recording_announcer.h"
#include "context/app_context.h"
#include "context/app_sounds.h"

#include <memory>
#include <vector>

namespace sonvela::test {

/// Interface sounds that only record what was asked of them.
class RecordingSounds final : public app::AppSounds {
public:
    void play(app::AppSound sound) override { played.push_back(sound); }
    void preview(app::AppSound sound) override { previewed.push_back(sound); }
    void setHangoutRoute(app::HangoutClipRoute) override {}

    std::vector<app::AppSound> played;
    std::vector<app::AppSound> previewed;
};

class StandInServices {
public:
    /// Builds the stand-ins; needs the toolkit's application object (the replies reach the UI
    /// thread through it) and the manual audio backend (`sv_audio_set_backend("manual")`).
    StandInServices();
    /// Stops the API client and joins the workers.
    ~StandInServices();
    StandInServices(const StandInServices&) = delete;
    StandInServices& operator=(const StandInServices&) = delete;

    /// Sets each service pointer of `context` that is still null to its stand-in.
    void fill(app::AppContext& context);

    a11y::RecordingAnnouncer announcer;
    RecordingSounds sounds;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sonvela::test
