#include "app/app.h"

#include "a11y/cell_headers.h"
#include "a11y/check_cells.h"
#include "a11y/dialog_roles.h"
#include "a11y/field_focus.h"
#include "a11y/gone_widget_states.h"
#include "a11y/prism_announcer.h"
#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "app/hangout_link.h"
#include "app/interface_sounds.h"
#include "app/kept_notices.h"
#include "app/main_frame.h"
#include "app/shell_integration.h"
#include "app/single_instance.h"
#include "app/toolkit_log.h"
#include "audio/content_check.h"
#include "audio/content_player.h"
#include "audio/device_choice.h"
#include "audio/sound_pack.h"
#include "audio/stream_decoder.h"
#include "auth/api_token_source.h"
#include "auth/auth_manager.h"
#include "auth/realtime_sign_in.h"
#include "auth/refresh_token_store.h"
#include "auth/serial_token_store.h"
#include "build_settings.h"
#include "context/app_context.h"
#include "context/kept_takes.h"
#include "context/prefs.h"
#include "core/executor.h"
#include "core/exit_watch.h"
#include "core/logging.h"
#include "hangout/rtc/process.h"
#include "hangout/session/hangout_session.h"
#include "hangout/session/program_wiring.h"
#include "kit/first_show.h"
#include "kit/pictures/avatars.h"
#include "kit/pictures/webp_handler.h"
#include "platform/clock.h"
#include "platform/instance_channel.h"
#include "platform/user_folders.h"
#include "playback/playback_controller.h"
#include "realtime/audio_status.h"
#include "realtime/realtime_service.h"
#include "report/reports.h"
#include "sdk/models/reaction_type.h"
#include "sdk/requests/reaction_requests.h"
#include "text/composer_text.h"
#include "ui/saved_audio/audio_download.h"
#include "update/update_service.h"
#include "upload/uploader.h"

#include "swapkeeper/process.h"

#include <spdlog/spdlog.h>
#include <wx/config.h>
#include <wx/stdpaths.h>

#include <csignal>
#include <cstdio>
#include <mutex>

namespace sonvela::app {

/// Where a service's own thread sends a sentence for the member; emptied before the executor goes.
struct LateNotices {
    std::mutex mutex;
    Executor* executor = nullptr;
    a11y::Announcer* announcer = nullptr;
};

namespace {
constexpr const char* kAppName = "Sonvela";
constexpr std::size_t kWorkerThreads = 3;
constexpr std::int64_t kExitLimitSeconds = 20;
constexpr const char* kNoLogText = "Sonvela can't write its log file, so it keeps no log this time.";
constexpr const char* kPrefsNotKeptText =
    "Sonvela can't save its preferences, so changes you make now last only until it closes.";
constexpr const char* kPrefsSetAsideText =
    "Sonvela's preferences file was damaged, so it was set aside and Sonvela starts with its defaults.";

} // namespace

// The apply tool marks the program it starts with this variable; it is taken out of the environment
// before the toolkit starts any thread, so programs started later never inherit it.
App::App() : m_relaunch(swapkeeper::takeEnvironmentVariable("SWAPKEEPER_RELAUNCH")) {}

App::~App() {
    // After a normal run OnExit has emptied everything; this covers a start that was refused part way.
    m_context.reset();
    m_realtime.reset();
    m_updates.reset();
    m_uploader.reset();
    m_executor.reset();
}

bool App::OnInit() {
    installToolkitLog();
    a11y::answerGoneWidgetsAsDefunct();
    a11y::reportDialogsAsDialogs();
    a11y::answerCellHeadersAsLists();
    a11y::reportCheckRowsAsChecked();
    a11y::keepFieldTextOnFocus();
    SetAppName(kAppName);
    SetVendorName(kAppName);
    if (!ensureSingleInstance())
        return false;
    startLogging();
    loadProfile();
    spdlog::info("sonvela desktop starting ({})", m_config.env);
    startHttp();
    startErrorReports();
    startConfig();
    startAnnouncer();
    startWorkerPool();
    if (!startUpdates())
        return false;
    registerWithShell(exeDir(), build::kVersion);
    startSignIn();
    startApiClient();
    startRealtime();
    startPictures();
    startPlayback();
    startUploader();
    startHangout();
    startSounds();
    buildContext();
    requestReactionTypes();
    showMainWindow();
    listenForSecondStarts();
    restoreSession();
    return true;
}

int App::OnExit() {
    ExitWatch watch(kExitLimitSeconds);
    onPreferencesNotKept({}); // the file is written once more as the toolkit closes, with nobody to tell
    watch.step("pictures", [this] { m_avatars.reset(); });
    watch.step("audio saves", [this] { m_audioSaves.reset(); });
    if (m_updates) // unset only when the start was refused before it
        m_updates->stop();
    watch.step("sounds", [this] {
        if (m_context)
            m_context->sounds = nullptr;
        m_sounds.reset();
    });
    watch.step("hangout", [this] {
        m_hangoutConnections.clear();
        if (m_context)
            m_context->hangout = nullptr;
        m_hangoutControls.reset();
        m_hangout.reset();
    });
    watch.step("LiveKit", [] {
        hangout::shutdownSdk();
        // The backend goes now, while logging still works, not among the statics at the very end.
        rtc::setDefaultBackend(nullptr);
    });
    watch.step("playback", [this] {
        m_playback.reset();
        m_player.reset();
        audio::setStreamTransport(nullptr, false);
    });
    m_context.reset();
    watch.step("realtime", [this] {
        m_audioStatusConnection.disconnect();
        m_realtime.reset();
    });
    if (m_auth)
        m_auth->shutdown();
    if (m_api)
        m_api->shutdown();
    // The stopping client ends every transfer at its next step; the uploader's threads are joined here.
    watch.step("uploads", [this] {
        if (m_uploader)
            m_uploader->stop();
    });
    if (m_lateNotices) {
        std::lock_guard lock(m_lateNotices->mutex);
        m_lateNotices->executor = nullptr;
    }
    watch.step("executor", [this] { m_executor.reset(); });
    watch.step("reports", [] { report::stopReports(); });
    // The preferences are written a last time here, while a failure still goes to the program's log.
    wxConfigBase::DontCreateOnDemand();
    delete wxConfigBase::Set(nullptr);
    watch.step("services", [this] {
        m_updates.reset();
        m_uploader.reset();
        m_api.reset();
        m_tokens.reset();
        m_realtimeSignIn.reset();
        m_auth.reset();
        m_http.reset();
        m_instanceListener.reset();
        m_announcer.reset();
    });
    return wxApp::OnExit();
}

void App::startLogging() {
    m_dataDir = platform::userDataFolder(kAppName);
    if (const auto failure = initLogging(m_dataDir / "logs", "sonvela")) {
        std::fprintf(stderr, "sonvela: no log file this run: %s\n", failure->c_str());
        m_startNotices.push_back(kNoLogText);
    }
}

void App::startConfig() {
    const auto start = installConfig(platform::userConfigFolder(kAppName), kAppName);
    if (!start.setAside.empty())
        m_startNotices.push_back(kPrefsSetAsideText);
    if (!start.kept)
        m_startNotices.push_back(kPrefsNotKeptText);
    onPreferencesNotKept([this] {
        if (m_announcer)
            m_announcer->speak(kPrefsNotKeptText, a11y::kQueue);
    });
}

void App::loadProfile() {
    m_config = loadAppConfig();
}

void App::startAnnouncer() {
    // Outputs open on the announcer's speech thread; a preferred one that does not start falls back
    // to the automatic choice there, so a slow speech daemon never holds up the window.
    auto announcer = std::make_unique<a11y::PrismAnnouncer>();
    const std::string preferred = Prefs::speechOutput();
    if (!preferred.empty())
        announcer->preferBackend(preferred);
    // Speech that repeats what a screen reader says of the focused control is left out while one runs.
    announcer->followScreenReader(std::make_unique<a11y::ScreenReaderStatus>());
    m_announcer = std::move(announcer);
}

void App::startWorkerPool() {
    m_executor = std::make_unique<Executor>([this](Executor::Task task) { CallAfter(std::move(task)); },
                                            kWorkerThreads);
}

bool App::startUpdates() {
    update::UpdateServiceConfig config;
    config.http = m_http;
    config.allowLoopbackHttp = m_config.env == "local"; // plain http only to this computer, for local runs
    config.relaunch = m_relaunch;
    m_updates = update::UpdateService::create(*m_executor, build::kVersion, exeDir(), std::move(config));
    if (!m_updates->available())
        return true;
    m_updateStartup = m_updates->startup();
    if (m_updateStartup.exitNow)
        return false;
    if (!m_updateStartup.ready)
        m_updates->cleanup();
    return true;
}

void App::startHttp() {
    m_http = std::make_shared<http::CurlTransport>();
}

void App::startErrorReports() {
    report::startReports(
        report::Settings{build::kReportDsn, build::kVersion, m_config.env, m_dataDir, m_http});
}

void App::startSignIn() {
    auth::AuthServices services;
    services.http = m_http; // one session layer for the whole program
    // The keyring's worker may tell of a sign-in it could not save at any time, even while the program
    // closes: it speaks only while the executor that carries the sentence to the window lives.
    m_lateNotices = std::make_shared<LateNotices>();
    m_lateNotices->executor = m_executor.get();
    m_lateNotices->announcer = m_announcer.get();
    auto notice = [notices = m_lateNotices](const std::string& sentence) {
        std::lock_guard lock(notices->mutex);
        if (!notices->executor)
            return;
        notices->executor->postToUi(
            [announcer = notices->announcer, sentence] { announcer->speak(sentence, a11y::kQueue); });
    };
    // The keyring may prompt or start on demand: its writes must never hold up the window. Its own
    // password prompt tells nothing of the program, so a call that waits past a moment is said.
    auth::SlowKeyringNotice slow{std::chrono::seconds(2), [notice] { notice(auth::kKeyringWaitText); }};
    services.store = std::make_shared<auth::SerialTokenStore>(
        auth::makeSystemTokenStore(notice), auth::SerialTokenStore::kDefaultShutdownWait, std::move(slow));
    m_auth = std::make_unique<auth::AuthManager>(
        *m_executor, auth::AuthConfig{m_config.supabaseUrl, m_config.supabaseAnonKey}, m_config.clientName,
        std::move(services));
}

void App::startApiClient() {
    m_tokens = std::make_unique<auth::ApiTokenSource>(*m_auth);
    api::ApiClient::Config config{m_config.apiUrl, m_config.apiKey, api::clientIdText()};
    if (m_config.apiLongestTimeout.count() > 0)
        config.longestTimeout = m_config.apiLongestTimeout;
    m_api = std::make_unique<api::ApiClient>(*m_executor, *m_tokens, *m_http, std::move(config));
}

void App::startRealtime() {
    m_realtimeSignIn = std::make_unique<auth::RealtimeSignIn>(*m_auth);
    realtime::TransportOptions transport;
    transport.allowPlainLoopback = m_config.env == "local"; // ws:// only to this computer, for local runs
    realtime::ClientSeams seams;
    seams.socket = realtime::makeBeastTransport(transport);
    m_realtime = std::make_unique<realtime::RealtimeService>(
        *m_executor, *m_realtimeSignIn, m_config.realtimeUrl, build::kVersion, std::move(seams));
}

void App::startUploader() {
    upload::Uploader::Config config;
    config.allowLoopbackHttp = m_config.env == "local"; // plain http storage only to this computer
    config.holdsAudio = [](const std::filesystem::path& file) { return audio::holdsAudio(file); };
    m_uploader = std::make_unique<upload::Uploader>(*m_executor, *m_api, *m_http, std::move(config));
    // A notice only hastens the waiting upload's next poll; the poll's answer decides.
    m_audioStatusConnection = realtime::forwardAudioStatus(
        *m_realtime,
        [uploader = m_uploader.get()](const std::string& audioFileId, const std::string& status) {
            uploader->notifyStatus(audioFileId, status);
        });
}

void App::startPictures() {
    ui::registerWebpHandler();
    ui::AvatarsOptions options;
    options.imagesPrefix = m_config.imagesUrl;
    options.cacheDir = m_dataDir / "cache" / "photos";
    options.allowLoopbackHttp = m_config.env == "local";
    m_avatars = std::make_unique<ui::Avatars>(*m_http, std::move(options));
}

void App::startPlayback() {
    audio::setOutputDeviceName(Prefs::audioOutput());
    // Audio addresses come from the server: https only, plain http to this computer for local runs.
    audio::setStreamTransport(m_http, m_config.env == "local");
    m_player = std::make_unique<audio::ContentPlayer>();
    m_playback = std::make_unique<playback::PlaybackController>(*m_api, *m_player, platform::systemClock());
    m_audioSaves = std::make_unique<ui::AudioSaves>(*m_http, m_config.env == "local");
    m_audioSaves->alsoStopWhen([api = m_api.get()] { return api->stopping(); });
}

void App::startHangout() {
    auto* playback = m_playback.get();
    hangout::HangoutSession::Services services{
        *m_executor,
        *m_api,
        [auth = m_auth.get()] { return auth->state() == auth::AuthState::SignedIn; },
        [auth = m_auth.get()] { return auth->userId(); },
        m_realtime->events,
        *m_announcer,
        [playback] { return playback->contentPlayer().status().state == audio::ContentPlayer::Playing; },
        [playback] { playback->togglePause(); },
        &AppSounds::soundPack(),
        platform::systemClock(),
        {},
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    // The library is only loaded at the first join, on a thread of its own; rooms wait for it there.
    hangout::useLiveKitBackend(exeDir(), build::kVersion);
    hangout::useEngineAudio(services, exeDir());
    m_hangout = std::make_unique<hangout::HangoutSession>(std::move(services));
    m_hangoutControls = std::make_unique<SessionControls>(*m_hangout);
    m_hangoutConnections = restoreHangoutAudio(*m_hangout);
}

void App::startSounds() {
    // The first use of the pack loads its index; the hangout and game sounds read the same pack.
    spdlog::info("sounds: {} entries in the sound pack", AppSounds::soundPack().size());
    m_sounds = std::make_unique<InterfaceSounds>();
    // While a hangout runs, the program's sounds play where its voices are.
    m_sounds->setHangoutRoute(
        [session = m_hangout.get()](const std::string& entry, const ClipLoader& loader, float volume) {
            return session->playClip(entry, loader, volume);
        });
}

void App::buildContext() {
    m_context = std::make_unique<AppContext>();
    m_context->executor = m_executor.get();
    m_context->updates = m_updates.get();
    m_context->api = m_api.get();
    m_context->auth = m_auth.get();
    m_context->realtime = m_realtime.get();
    m_context->announcer = m_announcer.get();
    m_context->avatars = m_avatars.get();
    m_context->audioSaves = m_audioSaves.get();
    m_context->playback = m_playback.get();
    m_context->uploader = m_uploader.get();
    m_context->sounds = m_sounds.get();
    m_context->hangout = m_hangout.get();
    // What the member made and didn't send waits in a private folder across exits and crashes.
    auto& kept = KeptTakes::of(*m_context);
    const auto opening = kept.open(m_dataDir / "kept", m_executor.get());
    if (auto notice = keptStartText(kept, opening); !notice.empty())
        m_startNotices.push_back(std::move(notice));
    // A write the disk refused is said at once, so nothing is promised that the disk doesn't hold.
    m_keptTrouble = kept.troubled.connect([this](const std::string& text) {
        if (m_announcer)
            m_announcer->speak(text, a11y::kInterrupt);
    });
}

void App::requestReactionTypes() {
    // The token is kept nowhere: the answer is wanted for the whole run. Failure leaves the list empty.
    m_api->call<sdk::models::ReactionTypesListResponse>(
        sdk::reactionTypesRequest(), CancelToken(),
        [this](Result<sdk::models::ReactionTypesListResponse> result) {
            if (result && m_context)
                m_context->reactionTypes = std::move(result.value().data.reaction_types);
        });
}

void App::showMainWindow() {
    MainFrame::Options options;
    options.hangout = m_hangoutControls.get();
    auto* frame = new MainFrame(*m_context, std::move(options));
    m_frame = frame;
    m_hangoutConnections.push_back(m_hangout->changed.connect([this] {
        if (!m_frame || !m_hangout)
            return;
        const auto& s = *m_hangout;
        m_frame->setHangoutStatus(HangoutStatus{static_cast<int>(s.state()), s.title(), s.onStage(),
                                                s.micMuted(), s.handRaised(), s.sendExtras()});
    }));
    // When the hangout ends for the member, the list replaces the hangout page.
    m_hangoutConnections.push_back(m_hangout->left.connect([this](const std::string&) {
        if (m_frame)
            m_frame->rebuildRoot(Tab::Hangouts);
    }));
    kit::showFirstTime(frame);
    // What start-up could not do is said once, when there is a window to say it in.
    for (const auto& notice : m_startNotices) {
        spdlog::info("app: said at the start: {}", notice);
        m_announcer->speak(notice, a11y::kQueue);
    }
    m_startNotices.clear();
    if (m_updates->available())
        frame->announceReadyUpdate(m_updateStartup);
}

void App::listenForSecondStarts() {
    m_instanceListener = listenForShowRequests([this] {
        CallAfter([this] {
            if (m_frame)
                m_frame->bringForward();
        });
    });
    // A desktop session ends programs with SIGTERM; treat it as closing the window so the
    // shutdown steps run in order.
    // wxTheApp rather than wxGetApp(): the library then needs no program's main to link.
    SetSignalHandler(SIGTERM, [](int) {
        if (auto* app = dynamic_cast<App*>(wxTheApp))
            app->onTerminateSignal();
    });
}

void App::restoreSession() {
    // The dialog opens from the event loop, so start-up ends first and a second start can reach us.
    m_auth->restore([this](bool restored) {
        if (restored)
            return;
        CallAfter([this] {
            if (m_frame)
                m_frame->promptSignIn();
        });
    });
}

void App::onTerminateSignal() {
    spdlog::info("app: terminate requested");
    closeMainWindow();
}

void App::closeMainWindow() {
    // A modal sign-in dialog lives on the window's stack; its loop must unwind before the window goes.
    if (m_frame && m_frame->endSignIn()) {
        CallAfter([this] { closeMainWindow(); });
        return;
    }
    if (m_frame)
        m_frame->Close(true);
    ExitMainLoop();
}

} // namespace sonvela::app
