#pragma once

#include "core/app_config.h"
#include "core/signal.h"
#include "update/update_records.h"

#include <wx/app.h>
#include <wx/weakref.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonvela {
class Executor;
namespace platform {
class InstanceListener;
}
namespace http {
class HttpTransport;
}
namespace a11y {
class Announcer;
}
namespace ui {
class Avatars;
class AudioSaves;
} // namespace ui
namespace auth {
class AuthManager;
class RealtimeSignIn;
} // namespace auth
namespace realtime {
class RealtimeService;
}
namespace update {
class UpdateService;
}
namespace api {
class ApiClient;
class TokenSource;
} // namespace api
namespace audio {
class ContentPlayer;
}
namespace hangout {
class HangoutSession;
}
namespace upload {
class Uploader;
}
namespace playback {
class PlaybackController;
}
} // namespace sonvela

namespace sonvela::app {

struct AppContext;
struct LateNotices;
class InterfaceSounds;
class MainFrame;
class SessionControls;

/// The application object: owns every long-lived service, builds them in one fixed order at start-up
/// and takes them down in named steps under the shutdown watchdog. Members are declared in creation
/// order, so destruction runs in reverse.
class App : public wxApp {
public:
    App();
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    bool OnInit() override;
    int OnExit() override;

    /// What the update service found at start-up (an update ready to install, the outcome of the
    /// last attempt), kept for the main window's notice.
    const swapkeeper::StartupResult& updateStartup() const { return m_updateStartup; }

private:
    // Start-up steps, in the order OnInit runs them.
    void startLogging();
    void startConfig();
    void loadProfile();
    void startAnnouncer();
    void startWorkerPool();
    bool startUpdates(); ///< false: the apply tool was started to repair an update, so start-up ends
    void startHttp();
    void startErrorReports();
    void startSignIn();
    void startApiClient();
    void startRealtime();
    void startPictures();
    void startPlayback();
    void startUploader();
    void startHangout();
    void startSounds();
    void buildContext();
    void requestReactionTypes();
    void showMainWindow();
    void listenForSecondStarts();
    void restoreSession();
    void onTerminateSignal();
    void closeMainWindow();

    AppConfig m_config;
    std::filesystem::path m_dataDir;
    std::vector<std::string> m_startNotices; ///< what start-up could not do, said once the window shows
    std::unique_ptr<a11y::Announcer> m_announcer;
    std::unique_ptr<Executor> m_executor;
    std::optional<std::string> m_relaunch; ///< "SWAPKEEPER_RELAUNCH", taken before any thread starts
    std::unique_ptr<update::UpdateService> m_updates; ///< null when not a packaged install
    swapkeeper::StartupResult m_updateStartup;
    std::shared_ptr<http::HttpTransport>
        m_http;                                 ///< shared with the report outbox, which may outlive shutdown
    std::shared_ptr<LateNotices> m_lateNotices; ///< how the keyring's worker speaks, while it may
    std::unique_ptr<auth::AuthManager> m_auth;
    std::unique_ptr<api::TokenSource> m_tokens;
    std::unique_ptr<api::ApiClient> m_api;
    std::unique_ptr<auth::RealtimeSignIn> m_realtimeSignIn;
    std::unique_ptr<realtime::RealtimeService> m_realtime;
    std::unique_ptr<upload::Uploader> m_uploader;
    Connection m_audioStatusConnection; ///< forwards "audio.status" events to the uploader
    Connection m_keptTrouble;           ///< says a write of the kept work that the disk refused
    std::unique_ptr<ui::Avatars> m_avatars;
    std::unique_ptr<ui::AudioSaves> m_audioSaves;
    std::unique_ptr<audio::ContentPlayer> m_player;
    std::unique_ptr<playback::PlaybackController> m_playback;
    std::unique_ptr<hangout::HangoutSession> m_hangout;
    std::unique_ptr<SessionControls> m_hangoutControls;
    std::vector<Connection> m_hangoutConnections; ///< stores the audio choices; shows the status
    std::unique_ptr<InterfaceSounds> m_sounds;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<platform::InstanceListener> m_instanceListener;
    wxWeakRef<MainFrame> m_frame;
};

} // namespace sonvela::app

wxDECLARE_APP(sonvela::app::App);
