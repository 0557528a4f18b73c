#pragma once
// The program as a member meets it, for tests that open every screen and dialog: the main window
// against the seeded local service, signed in, with a hangout session on a loopback room, and the
// dialogs that take more than one call to open. Modal dialogs are reached from a timer inside their
// modal loop (test::ModalWatch).

#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "app/commands/licences_dialog.h"
#include "app/main_frame.h"
#include "app/update_offer_dialog.h"
#include "audio/content_player.h"
#include "audio/stream_decoder.h"
#include "auth/api_token_source.h"
#include "auth/auth_manager.h"
#include "auth/dialog/sign_in_dialog.h"
#include "auth/realtime_sign_in.h"
#include "auth/refresh_token_store.h"
#include "context/app_context.h"
#include "context/command_ids.h"
#include "core/executor.h"
#include "fakeservice/fake_service.h"
#include "frame_fixture.h"
#include "hangout/session/session_fixture.h"
#include "kit/view_stack.h"
#include "modal_watch.h"
#include "platform/audio/audio_device.h"
#include "platform/clock.h"
#include "playback/playback_controller.h"
#include "realtime/realtime_service.h"
#include "realtime/websocket_transport.h"
#include "report/reports.h"
#include "seeded_service.h"
#include "support/loopback_http_server.h"
#include "support/stand_in_services.h"
#include "support/temp_dir.h"
#include "support/wx_test_app.h"
#include "ui/compose/compose_frame.h"
#include "ui/compose/compose_view.h"
#include "ui/hangouts/hangout_room_view.h"
#include "ui/navigation.h"
#include "ui/people_picker/people_picker.h"
#include "ui/voxlets/voxlet_view.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>

namespace sonvela::app {

// --- The local service, with one kind of request failing on demand ---------------------------------

class FailingTransport final : public http::HttpTransport {
public:
    Result<http::HttpResponse> perform(const http::HttpRequest& request) override {
        {
            std::lock_guard lock(m_mutex);
            if (!m_failing.empty() && request.url.find(m_failing) != std::string::npos)
                return http::HttpResponse{503, {}, R"({"error":{"message":"The service is resting"}})", {}};
        }
        return m_inner.perform(request);
    }
    /// Requests whose address holds `part` are answered 503 from now on; empty: none.
    void fail(std::string part) {
        std::lock_guard lock(m_mutex);
        m_failing = std::move(part);
    }

private:
    http::CurlTransport m_inner;
    std::mutex m_mutex;
    std::string m_failing;
};

// --- What the walks open of the sample seed --------------------------------------------------------

inline constexpr const char* kRoom = "hg-book-club";
inline constexpr const char* kCanal = "vx-canal-dawn";     // River's own, with comments and a transcript
inline constexpr const char* kBookClub = "vx-book-club-7"; // Mina's
inline constexpr const char* kMina = "7d1f2c4e-0002-4a8e-9b1a-5c6d7e8f9002";
inline constexpr std::int64_t kGroup = 102;

// --- The fixture --------------------------------------------------------------------------------

/// The program's main window against the seeded local service, signed in, with a hangout session on a
/// loopback room and stand-ins for the rest of the context.
inline std::string utf8(const wxString& text) {
    return text.utf8_string();
}

class ProgramFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sv_audio_set_backend("manual");
        audio::setStreamTransport(std::make_shared<http::CurlTransport>(), true);
    }
    static void TearDownTestSuite() { audio::setStreamTransport(nullptr, false); }

    void SetUp() override {
        config = test::useConfigIn(dir);
        config->Write("/Hotkeys/ShowHide/On", false);
        ASSERT_NO_FATAL_FAILURE(ui::servicetest::startSeededService(service, account, context));

        auth::AuthServices services;
        services.http = std::make_shared<http::CurlTransport>();
        services.store = std::make_shared<auth::MemoryTokenStore>();
        services.ports = {1, 0}; // no link listener: the code signs in
        authManager = std::make_unique<auth::AuthManager>(pool, auth::AuthConfig{service->authUrl(), "anon"},
                                                          "Sonvela Desktop (tests)", std::move(services));
        tokens = std::make_unique<auth::ApiTokenSource>(*authManager);
        api = std::make_unique<api::ApiClient>(pool, *tokens, transport,
                                               api::ApiClient::Config{service->apiUrl(), "key", "client"});
        controller = std::make_unique<playback::PlaybackController>(*api, player, platform::systemClock());

        realtimeSignIn = std::make_unique<auth::RealtimeSignIn>(*authManager);
        realtime::TransportOptions plain;
        plain.allowPlainLoopback = true;
        realtime::ClientSeams seams;
        seams.socket = realtime::makeBeastTransport(plain);
        realtimeService = std::make_unique<realtime::RealtimeService>(
            pool, *realtimeSignIn, service->realtimeUrl(), "0", std::move(seams));
        auto hangoutServices = hangout::test::screenSessionServices(
            pool, *api, [this] { return authManager->userId(); }, realtimeService->events, announcer,
            roomBackend);
        wireHangout(hangoutServices);
        session = std::make_unique<hangout::HangoutSession>(std::move(hangoutServices));
        ui::hangoutRoomSeams().makeCapture = [] { return std::make_unique<hangout::test::FakeMic>(); };
        ui::hangoutRoomSeams().inputNames = [] { return std::vector<std::string>{"Desk mic"}; };
        ui::hangoutRoomSeams().soundApps = []() -> std::optional<std::vector<std::string>> {
            return std::nullopt;
        };

        context.announcer = &announcer;
        context.auth = authManager.get();
        context.api = api.get();
        context.playback = controller.get();
        context.realtime = realtimeService.get();
        context.hangout = session.get();
        standIns.fill(context);

        MainFrame::Options options;
        options.trayAvailable = false;
        adjustFrame(options);
        test::showMainFrame(context, std::move(options), frame);
        ASSERT_TRUE(frame);
        frame->SetSize(frame->FromDIP(wxSize(1000, 760)));
        frame->Raise();
        // As at a start with nobody remembered: the window is up before the member signs in.
        ASSERT_NO_FATAL_FAILURE(signIn());
    }

    void TearDown() override {
        if (!frame && !service)
            return;
        if (session)
            session->leave();
        controller->stop();
        for (auto* window : wxTopLevelWindows)
            if (auto* composer = dynamic_cast<ui::ComposeFrame*>(window))
                composer->closeWithoutAsking();
        test::closeAndWait(frame);
        test::deleteClosedWindows();
        ui::hangoutRoomSeams() = {};
        session.reset();
        api->shutdown();
        authManager->shutdown();
        realtimeService.reset();
        service->stop();
        test::pumpPending();
        delete wxConfigBase::Set(nullptr);
    }

    /// A fixture that wants other parts of the hangout session (the engine's stage) puts them here.
    virtual void wireHangout(hangout::HangoutSession::Services&) {}
    /// And the main window's options (the hangout's controls), before the window is made.
    virtual void adjustFrame(MainFrame::Options&) {}

    void signIn() { ui::servicetest::signInWithCode(*authManager, account); }

    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame.get());
        frame->ProcessWindowEvent(event);
    }

    template <typename T> T* top() {
        return context.stack ? dynamic_cast<T*>(context.stack->top()) : nullptr;
    }

    /// The voxlet's page, opened as a list opens it, once the service's copy shows; null where it did not.
    ui::VoxletView* openVoxletPage(const std::string& id) {
        sdk::models::Voxlet voxlet;
        voxlet.public_id = id;
        ui::openVoxlet(context, voxlet);
        auto* page = top<ui::VoxletView>();
        if (!page || !test::pumpUntil([&] { return !page->voxlet().title.empty(); }))
            return nullptr;
        return page;
    }

    /// Nothing on the window is still on its way: no shown text ends in an ellipsis ("Loading…").
    static bool settled(wxWindow* root) {
        for (auto* child : root->GetChildren()) {
            if (!child->IsShown())
                continue;
            wxString text;
            if (auto* label = dynamic_cast<wxStaticText*>(child))
                text = label->GetLabel();
            else if (auto* box = dynamic_cast<wxTextCtrl*>(child))
                text = box->GetValue();
            if (text.EndsWith(wxString::FromUTF8("\u2026")))
                return false;
            if (!settled(child))
                return false;
        }
        return true;
    }

    static wxButton* buttonLabelled(wxWindow* root, const std::string& label) {
        for (auto* child : root->GetChildren()) {
            if (auto* button = dynamic_cast<wxButton*>(child);
                button && button->GetLabelText().utf8_string() == label)
                return button;
            if (auto* found = buttonLabelled(child, label))
                return found;
        }
        return nullptr;
    }

    static void press(wxButton* button) {
        ASSERT_NE(button, nullptr);
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }

    // Dialogs that take more than one call to open; each opener returns once its dialog has closed.

    /// The composer's own window, opened from the menu command, once its targets are in and nothing
    /// on it is still loading.
    ui::ComposeFrame* openComposer() {
        command(cmd::kNewVoxlet);
        ui::ComposeFrame* composer = nullptr;
        const bool shown = test::pumpUntil([&] {
            for (auto* w : wxTopLevelWindows)
                if ((composer = dynamic_cast<ui::ComposeFrame*>(w)) && composer->IsShownOnScreen())
                    return true;
            return false;
        });
        EXPECT_TRUE(shown) << "the composer did not open";
        if (!shown)
            return nullptr;
        test::pumpUntil([&] { return !composer->view().targets().empty() && settled(composer); });
        return composer;
    }

    /// Two people found by "an" and chosen, which makes a group and shows its name box.
    static void chooseTwoPeople(ui::PeoplePicker& picker) {
        picker.queryBox()->ChangeValue("an");
        wxCommandEvent enter(wxEVT_TEXT_ENTER, picker.queryBox()->GetId());
        enter.SetEventObject(picker.queryBox());
        picker.queryBox()->ProcessWindowEvent(enter);
        ASSERT_TRUE(test::pumpUntil([&] { return picker.results().count() >= 2; }));
        picker.resultList()->onActivate(0);
        picker.resultList()->onActivate(1);
        ASSERT_TRUE(test::pumpUntil([&] { return picker.groupNameBox()->IsShownOnScreen(); }));
    }

    /// The problem report form, which opens only where reports can be sent: to a loopback endpoint here.
    void openReportForm() {
        test::LoopbackHttpServer envelopes;
        envelopes.server().Post(R"(/api/(\d+)/envelope/)",
                                [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        envelopes.start();
        test::TempDir reportData;
        report::startReports({"http://0123456789abcdef@127.0.0.1:" + std::to_string(envelopes.port()) + "/3",
                              "0.0.1", "local", reportData.path(), std::make_shared<http::CurlTransport>()});
        ASSERT_TRUE(report::reportsEnabled());
        command(cmd::kSendReport);
        report::stopReports();
    }

    /// The licences, over a notices file of one entry.
    void openLicences() {
        test::TempDir notices;
        std::ofstream(notices.path() / "THIRD-PARTY-NOTICES.txt")
            << "Sonvela uses these.\n"
            << std::string(72, '=') << "\nwxWidgets\n3.2\nwxWindows Library Licence\n"
            << std::string(72, '-') << "\nThe licence text.\n";
        ui::showLicences(frame.get(), notices.path());
    }

    /// The offer of a newer version than this one.
    void openUpdateOffer() {
        swapkeeper::AvailableUpdate offer;
        offer.version = "0.5.0";
        offer.notes = "Faster feeds.";
        ui::showUpdateOffer(frame.get(), offer, "0.4.10");
    }

    /// The sign-in dialog over the fixture's sign-in session.
    void openSignIn() {
        ui::SignInDialog dialog(frame.get(), *authManager, announcer);
        dialog.ShowModal();
    }

    nlohmann::json post(const std::string& path, const nlohmann::json& body) {
        httplib::Client client("127.0.0.1", service->ports().api);
        std::string token;
        api->withAccessToken([&](std::string t) { token = std::move(t); }, std::chrono::seconds(0));
        test::pumpUntil([&] { return !token.empty(); });
        auto reply =
            client.Post(path, {{"Authorization", "Bearer " + token}}, body.dump(), "application/json");
        EXPECT_TRUE(reply && reply->status / 100 == 2) << path << ": " << (reply ? reply->body : "no answer");
        return reply ? nlohmann::json::parse(reply->body, nullptr, false)["data"] : nlohmann::json();
    }

    test::TempDir dir;
    wxFileConfig* config = nullptr;
    fakeservice::SeedAccount account;
    std::unique_ptr<fakeservice::FakeService> service;
    Executor pool{[](Executor::Task task) { wxTheApp->CallAfter(std::move(task)); }, 3};
    FailingTransport transport;
    std::unique_ptr<auth::AuthManager> authManager;
    std::unique_ptr<auth::ApiTokenSource> tokens;
    std::unique_ptr<api::ApiClient> api;
    audio::ContentPlayer player;
    std::unique_ptr<playback::PlaybackController> controller;
    std::unique_ptr<auth::RealtimeSignIn> realtimeSignIn;
    std::unique_ptr<realtime::RealtimeService> realtimeService;
    std::shared_ptr<rtc::LoopbackBackend> roomBackend = std::make_shared<rtc::LoopbackBackend>();
    std::unique_ptr<hangout::HangoutSession> session;
    a11y::RecordingAnnouncer announcer;
    test::StandInServices standIns;
    AppContext context;
    wxWeakRef<MainFrame> frame;
};

} // namespace sonvela::app
