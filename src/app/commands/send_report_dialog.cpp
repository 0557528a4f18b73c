#include "app/commands/send_report_dialog.h"

#include "a11y/announcer.h"
#include "app/app_context.h"
#include "app/commands/report_form.h"
#include "core/cancel_token.h"
#include "core/executor.h"
#include "core/logging.h"
#include "app/prefs.h"
#include "auth/auth_manager.h"
#include "kit/form_dialog.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "report/reports.h"

#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>
#include <utility>

namespace sonvela::ui {

using app::ReportProblem;

namespace {

constexpr std::size_t kLogTailBytes = 120000;
constexpr std::int64_t kSendTimeoutMs = 15000;

class SendReportBody final : public kit::ViewPanel {
public:
    SendReportBody(wxWindow* parent, std::vector<app::ReportPerson> others)
        : ViewPanel(parent), m_others(std::move(others)) {}

    const std::vector<app::ReportPerson>& others() const { return m_others; }

    app::ReportAnswers answers() const {
        app::ReportAnswers a;
        if (const int area = choices.at("area")->GetSelection(); area != wxNOT_FOUND)
            a.area = static_cast<std::size_t>(area);
        if (const int who = choices.at("who")->GetSelection(); who != wxNOT_FOUND)
            a.who = static_cast<std::size_t>(who);
        a.what = textboxes.at("what")->GetValue().utf8_string();
        return a;
    }

    /// The control a problem is about.
    wxWindow* controlFor(ReportProblem problem) const {
        switch (problem) {
        case ReportProblem::NoArea:
            return choices.at("area");
        case ReportProblem::NoWho:
            return choices.at("who");
        case ReportProblem::NoDescription:
            return textboxes.at("what");
        case ReportProblem::None:
            break;
        }
        return nullptr;
    }

protected:
    void initUi() override {
        std::vector<wxString> areas;
        for (const auto& area : app::reportAreas)
            areas.push_back(area.label);
        addChoice({.caption = "What's it about?",
                   .items = areas,
                   .selection = wxNOT_FOUND,
                   .onChange =
                       [this](int) {
                           refreshWho();
                           kit::growToFit(wxGetTopLevelParent(this));
                       },
                   .name = "area"});
        std::vector<wxString> who;
        for (const auto& entry : app::whoEntries(m_others))
            who.push_back(wxString::FromUTF8(entry));
        addChoice(
            {.caption = "Who couldn't you hear?", .items = who, .selection = wxNOT_FOUND, .name = "who"});
        auto* what = addTextbox({.caption = "What happened?", .multiline = true, .name = "what"});
        what->SetMinSize(FromDIP(wxSize(360, 120)));
        addHint({.text =
                     "Sent to the Sonvela team with your account and Sonvela's recent log, plus your audio "
                     "devices for anything to do with sound, and who's there for a hangout.",
                 .control = what,
                 .name = "about"});
        refreshWho();
    }

private:
    void refreshWho() {
        const bool shown = app::asksWho(answers(), m_others);
        choices.at("who")->Show(shown);
        if (auto found = captions.find("who"); found != captions.end())
            found->second->Show(shown);
        Layout();
    }

    std::vector<app::ReportPerson> m_others;
};

} // namespace

void sendReport(wxWindow* parent, app::AppContext& context) {
    auto* announcer = context.announcer;
    auto speak = [announcer](const char* text, int mode) {
        if (announcer)
            announcer->speak(text, mode);
    };
    if (!report::reportsEnabled()) {
        speak("This copy of Sonvela can't send reports.", a11y::kInterrupt);
        return;
    }
    // The people of a hangout join here with the hangout session.
    std::vector<app::ReportPerson> others;
    CancelToken token;

    SendReportBody* body = nullptr; // made once the dialog exists; lives as long as it
    auto submit = [&body, &context, speak, token](std::function<void(bool)> done) {
        const auto answers = body->answers();
        if (const auto problem = app::checkReport(answers, body->others()); problem != ReportProblem::None) {
            speak(app::problemText(problem), a11y::kInterrupt);
            if (auto* control = body->controlFor(problem))
                control->SetFocus();
            done(false);
            return;
        }
        app::ReportFacts facts;
        if (context.auth && context.auth->state() == auth::AuthState::SignedIn) {
            facts.userId = context.auth->userId();
            facts.email = context.auth->email();
        }
        facts.audio = app::audioSummary(app::Prefs::recording(), app::Prefs::audioOutput());
        auto report = app::buildReport(answers, body->others(), facts);
        if (!context.executor) {
            speak("Couldn't send the report. Check your connection and try again.", a11y::kInterrupt);
            done(false);
            return;
        }
        context.executor->run(
            token,
            [report = std::move(report)]() mutable -> Result<bool> {
                report.log = readLogTail(kLogTailBytes);
                return report::sendProblemReport(report, kSendTimeoutMs);
            },
            [speak, done](Result<bool> sent) {
                if (sent && sent.value()) {
                    speak("Report sent. Thank you.", a11y::kQueue);
                    done(true);
                } else {
                    speak("Couldn't send the report. Check your connection and try again.", a11y::kInterrupt);
                    done(false);
                }
            });
    };
    kit::FormDialog dialog(parent, {.title = "Send a report",
                                    .affirmativeLabel = "Send",
                                    .cancelLabel = "Cancel",
                                    .submit = submit,
                                    .busyText = wxString::FromUTF8("Sending\xE2\x80\xA6")});
    body = new SendReportBody(&dialog, std::move(others));
    dialog.body = body;
    dialog.run();
    // A send still on its way may reach the service, but its outcome is dropped.
    token.cancel();
}

} // namespace sonvela::ui
