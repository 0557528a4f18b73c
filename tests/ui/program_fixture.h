#pragma once
// The program as a member meets it, for tests that open every screen and dialog: the main window
// against the seeded local service, signed in, with a hangout session on a loopback room. Modal
// dialogs are reached from a timer inside their modal loop (ModalWatch).

#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "app/main_frame.h"
#include "audio/content_player.h"
#include "audio/stream_decoder.h"
#include "auth/api_token_source.h"
#include "auth/auth_manager.h"
#include "auth/realtime_sign_in.h"
#include "auth/refresh_token_store.h"
#include "context/app_context.h"
#include "core/executor.h"
#include "fakeservice/fake_service.h"
#include "frame_fixture.h"
#include "hangout/session/session_fixture.h"
#include "kit/view_stack.h"
#include "platform/audio/audio_device.h"
#include "platform/clock.h"
#include "playback/playback_controller.h"
#include "realtime/realtime_service.h"
#include "realtime/websocket_transport.h"
#include "seeded_service.h"
#include "support/stand_in_services.h"
#include "support/temp_dir.h"
#include "support/wx_test_app.h"
#include "ui/compose/compose_frame.h"
#include "ui/hangouts/hangout_room_view.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <set>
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

// --- Modal dialogs ------------------------------------------------------------------------------

std::set<wxDialog*> openModals() {
    std::set<wxDialog*> out;
    for (auto* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
            out.insert(dialog);
    return out;
}

/// Waits, from a timer inside the modal loops, for a modal dialog that was not open when it started;
/// once it is on the screen, runs `inside` with it (which may open a further dialog) and ends it.
class ModalWatch final : public wxTimer {
public:
    explicit ModalWatch(std::function<void(wxDialog&)> inside)
        : m_inside(std::move(inside)), m_before(openModals()),
          m_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(40)) {
        Start(20);
    }
    void Notify() override {
        if (finished())
            return;
        if (std::chrono::steady_clock::now() > m_deadline) {
            Stop();
            timedOut = true;
            return;
        }
        wxDialog* found = nullptr;
        for (auto* dialog : openModals())
            if (!m_before.count(dialog))
                found = dialog;
        if (!found || !found->IsShownOnScreen())
            return;
        Stop();
        wxWeakRef<wxDialog> dialog(found);
        m_inside(*found);
        ran = true;
        if (dialog && dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
    }
    bool finished() const { return ran || timedOut; }
    bool ran = false;
    bool timedOut = false;

private:
    std::function<void(wxDialog&)> m_inside;
    std::set<wxDialog*> m_before;
    std::chrono::steady_clock::time_point m_deadline;
};

// --- The fixture --------------------------------------------------------------------------------

/// The program's main window against the seeded local service, signed in, with a hangout session on a
/// loopback room and stand-ins for the rest of the context.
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

    void signIn() { ui::servicetest::signInWithCode(*authManager, account); }

    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame.get());
        frame->ProcessWindowEvent(event);
    }

    template <typename T> T* top() {
        return context.stack ? dynamic_cast<T*>(context.stack->top()) : nullptr;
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
