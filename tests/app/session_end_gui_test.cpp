// A session the service forgot, as after its restart, in the program's own wiring: the sign-in
// session, the API client's token source and the main window against the local service. The
// first refusal makes one refresh at once, whose refusal signs the member out before that request
// is answered, says so once and opens the sign-in dialog.

#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "app/main_frame.h"
#include "app/status_texts.h"
#include "auth/api_token_source.h"
#include "auth/auth_manager.h"
#include "auth/refresh_token_store.h"
#include "context/app_context.h"
#include "context/command_ids.h"
#include "context/kept_takes.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/seed_loader.h"
#include "frame_fixture.h"
#include "kit/view_stack.h"
#include "manual_timers.h"
#include "platform/audio/audio_device.h"
#include "sdk/requests/notification_requests.h"
#include "support/manual_clock.h"
#include "support/stand_in_services.h"
#include "support/steered_transport.h"
#include "support/test_paths.h"
#include "support/wx_test_app.h"
#include "ui/conversations/conversation_view.h"
#include "ui/navigation.h"
#include "ui/seeded_service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <algorithm>
#include <functional>

namespace sonvela::app {
namespace {

using namespace std::chrono_literals;

class ForgottenSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        sv_audio_set_backend("manual");
        config = sonvela::test::useConfigIn(dir);
        auto seed =
            fakeservice::loadSeedFile(test::sampleSeedFile().string(), std::chrono::system_clock::now());
        ASSERT_TRUE(seed.ok()) << seed.error().message;
        account = seed.value().account;
        service = std::make_unique<fakeservice::FakeService>(std::move(seed).value());
        ASSERT_TRUE(service->start({}).ok());

        auth::AuthServices services;
        services.http = signInTransport;
        services.store = std::make_shared<auth::MemoryTokenStore>();
        services.ports = {1, 0}; // no link listener: the code signs in
        authManager = std::make_unique<auth::AuthManager>(pool, auth::AuthConfig{service->authUrl(), "anon"},
                                                          "Sonvela Desktop (tests)", std::move(services));
        tokens = std::make_unique<auth::ApiTokenSource>(*authManager);
        api = std::make_unique<api::ApiClient>(pool, *tokens, apiTransport,
                                               api::ApiClient::Config{service->apiUrl(), "key", "client"});
        context.announcer = &announcer;
        context.auth = authManager.get();
        context.api = api.get();
        standIns.fill(context);

        MainFrame::Options options;
        options.trayAvailable = false;
        options.timers = timers.factory();
        sonvela::test::showMainFrame(context, std::move(options), frame);
    }

    void TearDown() override {
        sonvela::test::closeAndWait(frame);
        api->shutdown();
        authManager->shutdown();
        service->stop();
        test::pumpPending();
        delete wxConfigBase::Set(nullptr);
    }

    void signIn() { ui::servicetest::signInWithCode(*authManager, account); }

    std::string statusField() const { return frame->GetStatusBar()->GetStatusText(0).utf8_string(); }

    bool signInItemEnabled() const {
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        auto* item = frame->GetMenuBar()->FindItem(cmd::kSignIn);
        return item && item->IsEnabled();
    }

    std::size_t timesSaid(const std::string& text) const {
        return static_cast<std::size_t>(std::count_if(announcer.spoken.begin(), announcer.spoken.end(),
                                                      [&](const auto& said) { return said.text == text; }));
    }

    sonvela::test::TempDir dir;
    wxFileConfig* config = nullptr;
    fakeservice::SeedAccount account;
    std::unique_ptr<fakeservice::FakeService> service;
    Executor pool{[](Executor::Task task) { wxTheApp->CallAfter(std::move(task)); }, 2};
    std::shared_ptr<sonvela::test::SteeredTransport> signInTransport =
        std::make_shared<sonvela::test::SteeredTransport>();
    sonvela::test::SteeredTransport apiTransport;
    std::unique_ptr<auth::AuthManager> authManager;
    std::unique_ptr<auth::ApiTokenSource> tokens;
    std::unique_ptr<api::ApiClient> api;
    a11y::RecordingAnnouncer announcer;
    sonvela::test::ManualClock clock;
    sonvela::test::ManualTimers timers{clock};
    sonvela::test::StandInServices standIns;
    AppContext context;
    wxWeakRef<MainFrame> frame;
};

TEST_F(ForgottenSessionTest, ARefusedTokenRefreshesOnceThenSignsOutAndOffersTheDialog) {
    signIn();
    ASSERT_TRUE(test::pumpUntil([&] { return statusField() == "Signed in as " + account.email; }));
    EXPECT_FALSE(signInItemEnabled());

    httplib::Client control("127.0.0.1", service->ports().api);
    const auto forgot = control.Post("/dev/sessions/forget", "{}", "application/json");
    ASSERT_TRUE(forgot && forgot->status == 200);

    // The dialog runs a loop of its own: what it shows is read from inside that loop.
    bool dialogOpened = false;
    std::string dialogTitle, statusWhileOpen;
    bool itemEnabledWhileOpen = false;
    std::size_t refreshesWhileOpen = 0;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (auto* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (!dialog || !dialog->IsModal() || dialogOpened)
                continue;
            dialogOpened = true;
            dialogTitle = dialog->GetTitle().utf8_string();
            statusWhileOpen = statusField();
            itemEnabledWhileOpen = signInItemEnabled();
            refreshesWhileOpen = signInTransport->seen("grant_type=refresh_token");
            dialog->EndModal(wxID_CANCEL);
        }
    });
    watch.Start(10);

    // The first refusal renews the session at once; the service refuses that too, so this very
    // request ends the session: no page first says "Sign in to continue" while still signed in.
    std::optional<Result<nlohmann::json>> answer;
    api->call<nlohmann::json>(sdk::listNotificationsRequest(std::nullopt, std::nullopt), CancelToken(),
                              [&](Result<nlohmann::json> r) { answer = std::move(r); });
    ASSERT_TRUE(test::pumpUntil([&] { return answer.has_value(); }));
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error().status, 401);
    EXPECT_EQ(authManager->state(), auth::AuthState::SignedOut) << "signed out before the answer came";
    ASSERT_TRUE(test::pumpUntil([&] { return dialogOpened; })) << "the sign-in dialog never opened";
    watch.Stop();
    EXPECT_EQ(dialogTitle, "Sign in to Sonvela");
    EXPECT_EQ(statusWhileOpen, "Signed out");
    EXPECT_TRUE(itemEnabledWhileOpen) << "File, Sign in is offered again";
    EXPECT_EQ(refreshesWhileOpen, 1u) << "one refresh was tried";
    EXPECT_EQ(authManager->state(), auth::AuthState::SignedOut);
    EXPECT_EQ(timesSaid(kSessionEndedText), 1u);
    EXPECT_EQ(timesSaid("Signed out"), 0u) << "one sentence, not two";
}

// What a member types in a message box is kept as it is typed, as theirs: a sign-out takes it off
// the screen, so the next member never sees it, and the member's next sign-in finds it in the box.
TEST_F(ForgottenSessionTest, TheTextsLeftInBoxesGoWithTheMemberAndComeBackWithThem) {
    signIn();
    ASSERT_TRUE(test::pumpUntil([&] { return statusField() == "Signed in as " + account.email; }));
    const auto openJonas = [&]() -> ui::ConversationView* {
        ui::openConversation(context, 103, "Jonas Berg");
        ui::ConversationView* page = nullptr;
        test::pumpUntil([&] {
            page = context.stack ? dynamic_cast<ui::ConversationView*>(context.stack->top()) : nullptr;
            return page && page->composer();
        });
        return page;
    };
    auto* page = openJonas();
    ASSERT_NE(page, nullptr);
    page->composer()->AppendText("Half a thought"); // as typed: the box tells of the change
    auto& kept = KeptTakes::of(context);
    EXPECT_EQ(kept.textOf(account.userId, TakeKind::Message, "103"), "Half a thought")
        << "kept as it is typed, not only at a sign-out or an exit";

    wxTimer watch; // the sign-in dialog a sign-out offers is put away
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (auto* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
    });
    watch.Start(10);
    authManager->signOut();
    ASSERT_TRUE(test::pumpUntil([&] { return statusField() == "Signed out"; }));
    EXPECT_EQ(timesSaid("Kept for when you sign in again: 1 text you typed that didn't go out."), 0u)
        << "a text in a box comes back by itself: nothing to promise";
    EXPECT_TRUE(kept.textOf("", TakeKind::Message, "103").empty()) << "nobody else is offered it";

    signIn();
    ASSERT_TRUE(test::pumpUntil([&] { return statusField() == "Signed in as " + account.email; }));
    watch.Stop();
    page = openJonas();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->composer()->GetValue().utf8_string(), "Half a thought");
}

} // namespace
} // namespace sonvela::app
