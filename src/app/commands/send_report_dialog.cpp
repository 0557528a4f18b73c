/*
 * Shows a form, checks its answers and sends them as a report through the executor. SendReportBody
 * owns the controls and turns them into plain answers; sendReport joins it to the dialog by a
 * submit callback, which ends an attempt by calling done, with true only for a report that was
 * sent. An attempt goes from answers() through checkReport and buildReport to a job, and its
 * result comes back through replies. The callback holds body, context and replies by reference, so
 * they have to outlive the dialog's run.
 */
#include "app/commands/send_report_dialog.h"

#include "a11y/announcer.h"
#include "app/commands/report_form.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "context/prefs.h"
#include "core/executor.h"
#include "core/logging.h"
#include "hangout/session/hangout_session.h"
#include "kit/context_helpers.h"
#include "kit/form_dialog.h"
#include "kit/replies.h"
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
// In milliseconds, so a send is given 15 seconds.
constexpr std::int64_t kSendTimeoutMs = 15000;

// The content of the form. The control pointers are null until initUi has run, and answers() and
// refreshWho() use them unchecked, so neither may be called earlier.
class SendReportBody final : public kit::ViewPanel {
public:
    SendReportBody(wxWindow* parent, std::vector<app::ReportPerson> others)
        : ViewPanel(parent), m_others(std::move(others)) {}

    const std::vector<app::ReportPerson>& others() const { return m_others; }

    app::ReportAnswers answers() const {
        app::ReportAnswers a;
        // wxNOT_FOUND is -1 and would become a huge index in the cast, so with nothing chosen the
        // field keeps its default. Choosing the third area gives 2, which is also its index in
        // app::reportAreas because initUi adds the labels in that order.
        if (const int area = m_area->GetSelection(); area != wxNOT_FOUND)
            a.area = static_cast<std::size_t>(area);
        // An index into the entries that whoEntries made from m_others. Hiding the control does
        // not clear its selection, so an earlier choice is still returned.
        if (const int who = m_who->GetSelection(); who != wxNOT_FOUND)
            a.who = static_cast<std::size_t>(who);
        a.what = m_what->GetValue().utf8_string();
        return a;
    }

    /// The control a problem is about.
    wxWindow* controlFor(ReportProblem problem) const {
        switch (problem) {
        case ReportProblem::NoArea:
            return m_area;
        case ReportProblem::NoWho:
            return m_who;
        case ReportProblem::NoDescription:
            return m_what;
        case ReportProblem::None:
            break;
        }
        // Null means there is no control to go to; the caller checks for it before setting the
        // focus.
        return nullptr;
    }

protected:
    void initUi() override {
        std::vector<wxString> areas;
        for (const auto& area : app::reportAreas)
            areas.push_back(area.label);
        m_area = addChoice({.caption = "What's it &about?",
                            .items = areas,
                            .selection = wxNOT_FOUND,
                            .onChange = [this](int) {
                                // The chosen area can show or hide the "who" question, so the
                                // layout is redone first and the window is then fitted to the
                                // result.
                                refreshWho();
                                kit::growToFit(wxGetTopLevelParent(this));
                            }});
        std::vector<wxString> who;
        for (const auto& entry : app::whoEntries(m_others))
            who.push_back(wxString::FromUTF8(entry));
        m_who = addChoice({.caption = "&Who couldn't you hear?", .items = who, .selection = wxNOT_FOUND});
        m_what = addTextbox({.caption = "What &happened?", .multiline = true});
        m_what->SetMinSize(FromDIP(wxSize(360, 120)));
        m_area->SetName("area");
        m_who->SetName("who");
        m_what->SetName("what");
        addHint({.text =
                     "Sent to the Sonvela team with your account and Sonvela's recent log, plus your audio "
                     "devices for anything to do with sound, and who's there for a hangout.",
                 .control = m_what})
            ->SetName("about");
        // Has to come after all three controls are made: refreshWho reads them through answers(),
        // and m_what is created last.
        refreshWho();
    }

private:
    void refreshWho() {
        const bool shown = app::asksWho(answers(), m_others);
        m_who->Show(shown);
        // The caption is a separate window, so it is shown and hidden with its control; otherwise
        // the question would stand there without a field.
        if (auto* caption = captionOf(m_who))
            caption->Show(shown);
        Layout();
    }

    std::vector<app::ReportPerson> m_others;
    wxChoice* m_area = nullptr;
    wxChoice* m_who = nullptr;
    wxTextCtrl* m_what = nullptr;
};

} // namespace

void sendReport(wxWindow* parent, app::AppContext& context) {
    auto speak = [&context](const char* text, int mode) { kit::speak(context, text, mode); };
    if (!report::reportsEnabled()) {
        speak("This copy of Sonvela can't send reports.", a11y::kInterrupt);
        return;
    }
    // The other people of the hangout as they are now; later arrivals are not offered.
    std::vector<app::ReportPerson> others;
    // An idle session counts as no hangout: the list stays empty.
    if (context.hangout && context.hangout->state() != hangout::HangoutState::Idle)
        for (const auto& person : context.hangout->people())
            if (!person.isMe)
                others.push_back({person.name, person.identity});
    // A send still on its way when the dialog closes may reach the service, but its outcome is dropped.
    kit::Replies replies;

    SendReportBody* body = nullptr; // made once the dialog exists; lives as long as it
    // The dialog needs this callback before the body can exist, so body is captured by reference
    // and is still null here. It is set below, before run() lets the member press Send.
    auto submit = [&body, &context, &replies, speak](std::function<void(bool)> done) {
        const auto answers = body->answers();
        if (const auto problem = app::checkReport(answers, body->others()); problem != ReportProblem::None) {
            speak(app::problemText(problem), a11y::kInterrupt);
            if (auto* control = body->controlFor(problem))
                control->SetFocus();
            done(false);
            return;
        }
        app::ReportFacts facts;
        // When signed out, the account fields keep their defaults and the report is still sent.
        if (kit::signedIn(context)) {
            facts.userId = context.auth->userId();
            facts.email = context.auth->email();
        }
        facts.audio = app::audioSummary(app::Prefs::recording(), app::Prefs::audioOutput());
        // Taken as the member sends, not when the dialog opened.
        if (context.hangout)
            facts.hangoutDiagnostics = context.hangout->diagnostics();
        auto report = app::buildReport(answers, body->others(), facts);
        // The report is moved into the job, which is mutable so that it can add the log. Reading
        // the log and sending both happen in the job, not in the submit callback.
        context.executor->run(
            replies.token(),
            [report = std::move(report)]() mutable -> Result<bool> {
                report.log = readLogTail(kLogTailBytes);
                return report::sendProblemReport(report, kSendTimeoutMs);
            },
            replies.wrap([speak, done](Result<bool> sent) {
                // An error and a result of false are treated alike: the member hears the failure
                // text and done(false) ends the attempt.
                if (sent && sent.value()) {
                    speak("Report sent. Thank you.", a11y::kQueue);
                    done(true);
                } else {
                    speak("Couldn't send the report. Check your connection and try again.", a11y::kInterrupt);
                    done(false);
                }
            }));
    };
    kit::FormDialog dialog(parent, {.title = "Send a report",
                                    .affirmativeLabel = "&Send",
                                    .cancelLabel = "Cancel",
                                    .submit = submit,
                                    .busyText = wxString::FromUTF8("Sending\xE2\x80\xA6")});
    // The list of people moves into the body here, which is why submit reads it through
    // body->others().
    body = new SendReportBody(&dialog, std::move(others));
    dialog.body = body;
    dialog.run();
}

} // namespace sonvela::ui
