#pragma once
// The local service in-process, signed in with the seeded account's code when a test asks, and the
// services a voxlet page or list needs over real HTTP, under Xvfb with a frame holding a view stack.

#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "audio/content_player.h"
#include "audio/stream_decoder.h"
#include "auth/api_token_source.h"
#include "auth/auth_manager.h"
#include "auth/refresh_token_store.h"
#include "context/app_context.h"
#include "fakeservice/fake_service.h"
#include "kit/view_stack.h"
#include "platform/audio/audio_device.h"
#include "platform/clock.h"
#include "playback/playback_controller.h"
#include "seeded_service.h"
#include "support/stand_in_services.h"
#include "support/steered_transport.h"
#include "support/wx_test_app.h"
#include "test_frame.h"
#include "ui/navigation.h"
#include "ui/voxlets/voxlet_view.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace sonvela::ui::servicetest {

using nlohmann::json;
using sdk::models::Voxlet;

inline constexpr const char* kCanal = "vx-canal-dawn"; // 2 comments, love 4 and like 2, 94 s

inline std::string utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

/// The id of the item with that label (mnemonics included) in the menu or its submenus, or -1.
inline int itemId(wxMenu& menu, const wxString& label, wxMenu** owner = nullptr) {
    for (auto* item : menu.GetMenuItems()) {
        if (item->GetItemLabel() == label) {
            if (owner)
                *owner = &menu;
            return item->GetId();
        }
        if (item->GetSubMenu())
            if (int id = itemId(*item->GetSubMenu(), label, owner); id != -1)
                return id;
    }
    return -1;
}

inline std::vector<std::string> labels(wxMenu& menu) {
    std::vector<std::string> out;
    for (auto* item : menu.GetMenuItems())
        out.push_back(utf8(item->GetItemLabel()));
    return out;
}

inline wxMenu* submenuOf(wxMenu& menu, const std::string& labelStart) {
    for (auto* item : menu.GetMenuItems())
        if (utf8(item->GetItemLabel()).rfind(labelStart, 0) == 0)
            return item->GetSubMenu();
    return nullptr;
}

/// Chooses an item as the toolkit does: the event starts at the menu that holds the item.
inline void choose(wxMenu& menu, const wxString& label) {
    wxMenu* owner = nullptr;
    const int id = itemId(menu, label, &owner);
    ASSERT_NE(id, -1) << "no item " << label;
    owner->SendEvent(id);
}

class VoxletServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sv_audio_set_backend("manual");
        audio::setStreamTransport(std::make_shared<http::CurlTransport>(), true);
    }
    static void TearDownTestSuite() { audio::setStreamTransport(nullptr, false); }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startSeededService(service, account, context));

        auth::AuthServices services;
        services.http = std::make_shared<http::CurlTransport>();
        services.store = tokenStore;
        services.ports = {1, 0}; // no link listener: the code signs in
        authManager = std::make_unique<auth::AuthManager>(pool, auth::AuthConfig{service->authUrl(), "anon"},
                                                          "Sonvela Desktop (tests)", std::move(services));
        tokens = std::make_unique<auth::ApiTokenSource>(*authManager);
        api = std::make_unique<api::ApiClient>(pool, *tokens, transport,
                                               api::ApiClient::Config{service->apiUrl(), "key", "client"});
        controller = std::make_unique<playback::PlaybackController>(*api, player, platform::systemClock());
        context.announcer = &announcer;
        context.auth = authManager.get();
        context.api = api.get();
        context.playback = controller.get();
        standIns.fill(context);

        frame = frametest::showStackFrame("voxlet", page);
        context.stack = page->stack;
    }

    void TearDown() override {
        transport.steer({});
        transport.release(); // a held request must not keep a worker from stopping
        controller->stop();
        frametest::closeFrame(frame);
        api->shutdown();
        authManager->shutdown();
        service->stop();
        test::pumpPending();
    }

    void signIn() { signInWithCode(*authManager, account); }

    /// Opens the page the way the lists do and waits until the service's copy is drawn.
    VoxletView* open(const std::string& id, bool waitForLoad = true) {
        Voxlet v;
        v.public_id = id;
        openVoxlet(context, v);
        auto* view = dynamic_cast<VoxletView*>(context.stack->top());
        EXPECT_NE(view, nullptr);
        if (view && waitForLoad) {
            EXPECT_TRUE(test::pumpUntil([&] { return !view->voxlet().title.empty(); }));
        }
        return view;
    }

    static wxTextCtrl* summary(VoxletView* view) { return dynamic_cast<wxTextCtrl*>(view->focusTarget()); }
    static std::vector<std::string> lines(VoxletView* view) {
        std::vector<std::string> out;
        std::string text = utf8(summary(view)->GetValue());
        for (std::size_t start = 0;;) {
            const auto end = text.find('\n', start);
            out.push_back(text.substr(start, end - start));
            if (end == std::string::npos)
                return out;
            start = end + 1;
        }
    }
    /// The button whose label reads `label` (UTF-8), compared as UTF-8 so that a label the
    /// locale blanked is never found under a name that was blanked the same way.
    static wxButton* button(VoxletView* view, const std::string& label) {
        for (auto* child : view->GetChildren())
            if (auto* b = dynamic_cast<wxButton*>(child); b && utf8(b->GetLabel()) == label)
                return b;
        return nullptr;
    }
    static std::vector<std::string> buttonLabels(VoxletView* view) {
        std::vector<std::string> out;
        for (auto* child : view->GetChildren())
            if (auto* b = dynamic_cast<wxButton*>(child))
                out.push_back(utf8(b->GetLabel()));
        return out;
    }
    static void click(wxButton* b) {
        ASSERT_NE(b, nullptr);
        wxCommandEvent event(wxEVT_BUTTON, b->GetId());
        event.SetEventObject(b);
        b->ProcessWindowEvent(event);
    }
    bool heard(const std::string& text) {
        return test::pumpUntil(
            [&] { return !announcer.spoken.empty() && announcer.spoken.back().text == text; });
    }
    /// The latest announcements were `texts`, in this order: an action's answer and the news it made.
    bool heardInTurn(const std::vector<std::string>& texts) {
        return test::pumpUntil([&] {
            const auto& spoken = announcer.spoken;
            return spoken.size() >= texts.size() &&
                   std::equal(texts.begin(), texts.end(),
                              spoken.end() - static_cast<std::ptrdiff_t>(texts.size()),
                              [](const std::string& text, const auto& said) { return said.text == text; });
        });
    }
    json serviceComment(const std::string& id) {
        httplib::Client client("127.0.0.1", service->ports().api);
        auto reply = client.Get("/comments/" + id);
        return reply ? json::parse(reply->body)["data"] : json();
    }
    json serviceVoxlet(const std::string& id) {
        httplib::Client client("127.0.0.1", service->ports().api);
        auto reply = client.Get("/voxlets/" + id);
        return reply ? json::parse(reply->body)["data"] : json();
    }

    fakeservice::SeedAccount account;
    std::unique_ptr<fakeservice::FakeService> service;
    static constexpr int kPoolWorkers = 2;
    Executor pool{[](Executor::Task task) { wxTheApp->CallAfter(std::move(task)); }, kPoolWorkers};
    /// The API client's transport: a test may fail, hold or count its requests.
    sonvela::test::SteeredTransport transport;
    std::shared_ptr<auth::MemoryTokenStore> tokenStore = std::make_shared<auth::MemoryTokenStore>();
    std::unique_ptr<auth::AuthManager> authManager;
    std::unique_ptr<auth::ApiTokenSource> tokens;
    a11y::RecordingAnnouncer announcer;
    audio::ContentPlayer player;
    std::unique_ptr<api::ApiClient> api;
    std::unique_ptr<playback::PlaybackController> controller;
    sonvela::test::StandInServices standIns; ///< every service the test leaves empty
    app::AppContext context;
    wxFrame* frame = nullptr;
    kit::StackPage* page = nullptr;
};

} // namespace sonvela::ui::servicetest
