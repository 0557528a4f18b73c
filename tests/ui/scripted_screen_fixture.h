#pragma once
// A screen under Xvfb over a scripted transport: the test answers every request itself, on the pool's
// workers, so it decides what each answer holds and when it comes.

#include "api/api_client.h"
#include "api/token_source.h"
#include "core/executor.h"
#include "kit/view_stack.h"
#include "support/fake_http_transport.h"
#include "support/stand_in_services.h"
#include "test_frame.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <memory>
#include <utility>

namespace sonvela::ui {

class ScriptedScreenFixture : public ::testing::Test {
protected:
    explicit ScriptedScreenFixture(wxString title) : m_title(std::move(title)) {}

    void SetUp() override {
        fake.onRequest([this](const http::HttpRequest& request) { return answer(request); });
        context.api = &client;
        context.announcer = &standIns.announcer;
        standIns.fill(context);
        frame = frametest::showStackFrame(m_title, stackPage);
        context.stack = stackPage->stack;
    }

    void TearDown() override {
        releaseHeld();
        frametest::closeFrame(frame);
        client.shutdown();
        pool.reset();
        test::pumpPending();
    }

    /// Answers one request, on a worker.
    virtual Result<http::HttpResponse> answer(const http::HttpRequest& request) = 0;
    /// Lets every answer the test still holds back go, before the screen closes.
    virtual void releaseHeld() {}

    test::FakeHttpTransport fake;
    std::unique_ptr<Executor> pool =
        std::make_unique<Executor>([](Executor::Task task) { wxTheApp->CallAfter(std::move(task)); }, 3);
    api::NoTokenSource tokens;
    api::ApiClient client{*pool, tokens, fake, api::ApiClient::Config{"https://api.example.com", "k", "c"}};
    sonvela::test::StandInServices standIns;
    app::AppContext context;
    wxFrame* frame = nullptr;
    kit::StackPage* stackPage = nullptr;

private:
    wxString m_title;
};

} // namespace sonvela::ui
