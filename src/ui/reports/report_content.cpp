/*
 * Reporting runs in two requests with a modal dialog between them. A signed-in member's call
 * fetches the reasons, and the reply opens the dialog with the ones that suit the target. Its
 * submit callback checks the chosen row, builds the request and posts it. The result comes back
 * through the callback's done function, and each refusal is both spoken and shown in the form. The
 * dialog has a cancel token of its own, separate from the caller's.
 */
#include "ui/report_content.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/form_dialog.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "sdk/models/report.h"
#include "sdk/requests/report_requests.h"
#include "ui/form_error.h"
#include "ui/reports/report_dialog_hook.h"
#include "ui/reports/report_reasons.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace sonvela::ui {

namespace {

using kit::fromUtf8;
using sdk::models::ReportReason;

constexpr std::size_t kDetailsLimit = 1000;

// Row numbers index straight into the vector, so a caller must stay below count().
class ReasonSource final : public kit::ListSource {
public:
    std::size_t count() const override { return reasons.size(); }
    std::string key(std::size_t row) const override { return reasons[row].id; }
    wxString text(std::size_t row) const override { return fromUtf8(reasonRowText(reasons[row])); }
    wxString cellText(std::size_t row, std::size_t column) const override {
        const auto& r = reasons[row];
        // A reason without a description gives an empty second cell, while text() then gives the
        // label alone.
        return fromUtf8(column == 0 ? r.label : r.description.value_or(""));
    }

    std::vector<ReportReason> reasons;
};

class ReportBody final : public kit::ViewPanel {
public:
    ReportBody(wxWindow* parent, std::string label) : kit::ViewPanel(parent), m_label(std::move(label)) {}

    // The list is null until initUi has run, so until then the base class picks the target.
    wxWindow* focusTarget() override { return m_list ? m_list->window() : kit::ViewPanel::focusTarget(); }

    ReasonSource source;
    kit::VirtualList* m_list = nullptr;
    wxTextCtrl* m_details = nullptr;
    FormError error; ///< why the last press was refused, until the next one

protected:
    // The label is escaped because an ampersand in a caption marks an access key: "R&B" has to go
    // in as "R&&B" to be shown whole.
    void initUi() override {
        // The question captions the reasons, so a screen reader says it as the dialog opens on them.
        m_list = addList(
            {.caption = "&Why are you reporting " + wxControl::EscapeMnemonics(fromUtf8(m_label)) + "?",
             .source = &source,
             .columns = {{"Reason", 220}, {"Description", 320}}});
        if (auto* question = captionOf(m_list->window()))
            question->SetName("intro");
        // With no reasons there is no row to select, and a press of submit then ends at "Choose a
        // reason".
        if (source.count() > 0)
            m_list->select(0);
        m_details = addTextbox({.caption = "&Additional details (optional)", .multiline = true});
        kit::limitMultilineLength(*m_details, kDetailsLimit);
        m_details->SetMinSize(FromDIP(wxSize(-1, 80)));
        m_list->window()->SetMinSize(FromDIP(wxSize(-1, 180)));
        error.attach(addStatus({}));
        error.line()->SetName("error");
    }

private:
    std::string m_label;
};

// Both refusals call done(false) before returning; otherwise the reply's callback calls it with
// the outcome. A new early return must call it too.
void submitReport(app::AppContext& context, ReportBody& body, const std::string& targetType,
                  const std::string& targetId, const CancelToken& dialogToken,
                  std::function<void(bool)> done) {
    const auto row = body.m_list->selection();
    body.error.clear();
    if (!row) {
        kit::speak(context, "Choose a reason", a11y::kInterrupt);
        body.error.show("Choose a reason", nullptr);
        body.m_list->focus();
        done(false);
        return;
    }
    // The service's text id has to become a number for the request, and one that can't be read is
    // refused before anything is sent.
    const auto reasonId = parseReasonId(body.source.reasons[*row].id);
    if (!reasonId) {
        kit::speak(context, "That reason can't be sent", a11y::kInterrupt);
        body.error.show("That reason can't be sent", nullptr);
        done(false);
        return;
    }
    sdk::models::CreateReportRequest request;
    request.reason_id = *reasonId;
    request.target_id = targetId;
    request.target_type = targetType;
    // Trimmed at both ends, so details of nothing but spaces leave free_text unset.
    wxString details = body.m_details->GetValue();
    details.Trim(true).Trim(false);
    if (!details.empty())
        request.free_text = details.utf8_string();
    // The reply comes after this function has returned, so done is copied, but body is a plain
    // reference into the dialog and relies on dialogToken.
    context.api->call<sdk::models::ReportResponse>(
        sdk::reportRequest(request), dialogToken,
        [&context, &body, done](Result<sdk::models::ReportResponse> reply) {
            if (!reply.ok()) {
                const std::string text = "Report not sent: " + reply.error().message;
                kit::speak(context, text, a11y::kInterrupt);
                body.error.show(fromUtf8(text), nullptr);
                done(false);
                return;
            }
            kit::speak(context, "Report sent. Thank you.", a11y::kQueue);
            done(true);
        });
}

void reportDialog(wxWindow* parent, app::AppContext& context, const std::string& targetType,
                  const std::string& targetId, const std::string& label,
                  Result<sdk::models::ReportReasonsResponse> reply) {
    if (!reply.ok()) {
        kit::speak(context, "Couldn't load report reasons: " + reply.error().message, a11y::kInterrupt);
        return;
    }
    CancelToken dialogToken;
    ReportBody* body = nullptr;
    // The callback captures this function's locals by reference, body included, so it sees the
    // pointer assigned below. The locals outlive it because run() is called from this same frame.
    kit::FormDialog dialog(parent, {.title = "Report",
                                    .affirmativeLabel = "&Submit report",
                                    .cancelLabel = "Cancel",
                                    .submit =
                                        [&](std::function<void(bool)> done) {
                                            submitReport(context, *body, targetType, targetId, dialogToken,
                                                         std::move(done));
                                        },
                                    .busyText = kit::fromUtf8("Sending…")});
    body = new ReportBody(&dialog, label);
    // The reasons must be in place before the panel builds its controls, since initUi preselects a
    // row only if the source already has one.
    body->source.reasons = reasonsFor(reply.value().data, targetType);
    dialog.body = body;
    if (auto& hook = reportDialogHook())
        hook(dialog);
    dialog.run();
    // Cancelled while the dialog still exists, so that a late reply doesn't reach a destroyed
    // body.
    dialogToken.cancel();
}

} // namespace

ReportDialogHook& reportDialogHook() {
    static ReportDialogHook hook;
    return hook;
}

void reportContent(wxWindow* parent, app::AppContext& context, CancelToken token,
                   const std::string& targetType, const std::string& targetId, const std::string& label) {
    if (!kit::signedIn(context)) {
        kit::speak(context, "Sign in to report", a11y::kQueue);
        return;
    }
    // The strings are copied for the later reply, while parent is a plain pointer that has to be
    // valid whenever the reply is delivered.
    context.api->call<sdk::models::ReportReasonsResponse>(
        sdk::reportReasonsRequest(), std::move(token),
        [parent, &context, targetType, targetId, label](Result<sdk::models::ReportReasonsResponse> reply) {
            reportDialog(parent, context, targetType, targetId, label, std::move(reply));
        });
}

} // namespace sonvela::ui
