// A problem report sent from the "Send a report" dialog after a real sign-in and the account's
// deletion PIN requests against the local service, to a loopback envelope endpoint: the log tail
// travels with it, and no token, code or PIN is in it.

#include "api/http/curl_transport.h"
#include "app/commands/send_report_dialog.h"
#include "core/logging.h"
#include "report/reports.h"
#include "sdk/models/account.h"
#include "sdk/requests/settings_requests.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"
#include "ui/voxlet_service_fixture.h"

#include <nlohmann/json.hpp>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <mutex>
#include <sstream>

namespace sonvela::ui {
namespace {

// Null until the form is running its modal loop. Checking IsModal as well as the title means that
// EndModal may be called on the result.
wxDialog* reportDialog() {
    for (auto* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window);
            dialog && dialog->IsModal() && dialog->GetTitle() == "Send a report")
            return dialog;
    return nullptr;
}

// Searches depth first. A window with the right name but another class doesn't end the search; its
// children are still looked through.
template <typename T> T* named(wxWindow* root, const wxString& name) {
    if (root->GetName() == name)
        if (auto* found = dynamic_cast<T*>(root))
            return found;
    for (auto* child : root->GetChildren())
        if (auto* found = named<T>(child, name))
            return found;
    return nullptr;
}

/// Fills the form once it is open and presses Send; gives up after 20 s.
class FillAndSend final : public wxTimer {
public:
    // sendReport doesn't return while its dialog is open, so the form is worked from timer ticks
    // that the dialog's own loop delivers, one about every 10 ms.
    FillAndSend() : m_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(20)) { Start(10); }
    void Notify() override {
        auto* dialog = reportDialog();
        // Tested before `pressed`, so a dialog that stays open after Send is closed too. Otherwise
        // sendReport would hold the test for good.
        if (std::chrono::steady_clock::now() > m_deadline) {
            Stop();
            timedOut = true;
            if (dialog)
                dialog->EndModal(wxID_CANCEL);
            return;
        }
        if (!dialog || pressed)
            return;
        // Set before the events are sent, so that a tick arriving while they are handled doesn't
        // press Send twice.
        pressed = true;
        auto* area = named<wxChoice>(dialog, "area");
        area->SetSelection(3); // Recording or posting
        // SetSelection sends no event of its own, so the choice event is made by hand for the
        // dialog's handlers to learn of it.
        wxCommandEvent chosen(wxEVT_CHOICE, area->GetId());
        chosen.SetInt(3);
        chosen.SetEventObject(area);
        area->ProcessWindowEvent(chosen);
        named<wxTextCtrl>(dialog, "what")->SetValue("The level check says nothing.");
        auto* send = dialog->FindWindow(wxID_OK);
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(send);
        send->ProcessWindowEvent(click);
    }
    bool pressed = false;
    bool timedOut = false;

private:
    std::chrono::steady_clock::time_point m_deadline;
};

class ProblemReportGui : public servicetest::VoxletServiceTest {
protected:
    void SetUp() override {
        initLogging(logs.path(), "sonvela");
        envelopes.server().Post(R"(/api/(\d+)/envelope/)",
                                [this](const httplib::Request& req, httplib::Response& res) {
                                    // The handler runs on a thread of the server, while the test
                                    // reads `bodies` on the main thread.
                                    std::lock_guard lock(mutex);
                                    bodies.push_back(req.body);
                                    res.status = 200;
                                });
        // Started before the reports, because their address needs the port.
        envelopes.start();
        report::startReports({"http://0123456789abcdef@127.0.0.1:" + std::to_string(envelopes.port()) + "/3",
                              "0.0.1", "local", data.path(), std::make_shared<http::CurlTransport>()});
        ASSERT_TRUE(report::reportsEnabled());
        VoxletServiceTest::SetUp();
    }
    void TearDown() override {
        // The reverse of SetUp: the service fixture goes first, and reporting stops after it.
        VoxletServiceTest::TearDown();
        report::stopReports();
    }
    // Turns the callback into a plain result by running the event loop until the answer is there.
    // A missing answer also gives false, but fails the test here, so false without a failure means
    // a refusal.
    bool accountCall(sdk::Request request) {
        using Answer = Result<sdk::models::AccountOperationResponse>;
        std::optional<Answer> answer;
        api->call<sdk::models::AccountOperationResponse>(std::move(request), CancelToken{},
                                                         [&](Answer a) { answer = std::move(a); });
        EXPECT_TRUE(test::pumpUntil([&] { return answer.has_value(); }));
        return answer && answer->ok();
    }
    std::size_t received() {
        std::lock_guard lock(mutex);
        return bodies.size();
    }

    test::TempDir logs, data;
    test::LoopbackHttpServer envelopes;
    std::mutex mutex;
    std::vector<std::string> bodies;
};

TEST_F(ProblemReportGui, TheLogTailTravelsWithoutTokensCodesOrPins) {
    // A failed ASSERT inside signIn only leaves signIn; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(signIn());
    std::string accessToken;
    api->withAccessToken([&](std::string token) { accessToken = std::move(token); }, std::chrono::seconds(0));
    ASSERT_TRUE(test::pumpUntil([&] { return !accessToken.empty(); }));
    const auto refreshToken = tokenStore->readStoredRefreshToken("Sonvela Desktop (tests)").value_or("");
    ASSERT_FALSE(refreshToken.empty());
    EXPECT_TRUE(accountCall(sdk::deletionPinRequest()));
    // The refused request puts a line in the log, "DELETE /account -> 400", that is looked for in
    // the report below, and gives the report a PIN it could leak.
    EXPECT_FALSE(accountCall(sdk::deleteAccountRequest("135790"))) << "a wrong PIN";

    // The timer has to be running before sendReport is called, as the next line after that call is
    // reached only once the dialog has closed.
    FillAndSend script;
    sendReport(frame, context);
    EXPECT_FALSE(script.timedOut);
    ASSERT_TRUE(script.pressed);
    // A closed dialog doesn't prove that the envelope has arrived, so its arrival is waited for.
    ASSERT_TRUE(test::pumpUntil([&] { return received() > 0; }));
    EXPECT_TRUE(heard("Report sent. Thank you."));

    // Held to the end of the test, because `body` refers to an element of the vector that the
    // handler may grow.
    std::lock_guard lock(mutex);
    const std::string& body = bodies.back();
    // The envelope's third line is the event.
    std::istringstream lines(body);
    std::string header, item, event;
    std::getline(lines, header);
    std::getline(lines, item);
    std::getline(lines, event);
    const auto parsed = nlohmann::json::parse(event);
    const auto log = parsed["extra"].value("log", std::string());
    EXPECT_NE(log.find("api: DELETE /account -> 400"), std::string::npos) << "the log tail is there:\n"
                                                                          << log;
    // rfind with position 0 tests the beginning only; what follows "microphone " is left open.
    EXPECT_EQ(parsed["extra"].value("audio", std::string()).rfind("microphone ", 0), 0u);
    EXPECT_EQ(parsed["user"].value("email", std::string()), account.email);
    // The whole envelope is searched, not only the event, so a secret in a header line would be
    // found too.
    for (const std::string& secret :
         {accessToken, refreshToken, account.code, std::string("864200"), std::string("135790")})
        EXPECT_EQ(body.find(secret), std::string::npos) << "a secret in the report: " << secret;
}

} // namespace
} // namespace sonvela::ui
