/*
 * Runs the two account changes that need a typed answer: a new email address, and deletion
 * confirmed by a PIN. Both show a FieldBody in a form dialog whose submit step checks the field
 * locally, then calls the service and reports the outcome through done. Deletion goes in stages,
 * each started only when the one before succeeded: the question, the request for the PIN, the PIN
 * dialog, then the sign-out. The callbacks hold the context by reference, so it must outlive the
 * calls.
 */
#include "ui/settings/account_actions.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "kit/form_dialog.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "sdk/models/account.h"
#include "sdk/requests/settings_requests.h"
#include "ui/form_error.h"
#include "ui/settings/account_rules.h"

#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

namespace sonvela::ui::accountActions {

namespace {

using sdk::models::AccountOperationResponse;

// The texts and the limit are stored first and used when initUi builds the controls. Until then
// m_field is null, so value() and field() must not be called earlier.
class FieldBody final : public kit::ViewPanel {
public:
    FieldBody(wxWindow* parent, wxString label, wxString hint, int maxLength)
        : kit::ViewPanel(parent), label(std::move(label)), hint(std::move(hint)), maxLength(maxLength) {}

    std::string value() const {
        auto text = m_field->GetValue();
        text.Trim(true).Trim(false);
        return text.utf8_string();
    }
    wxTextCtrl* field() const { return m_field; }

    wxString label;
    wxString hint;
    int maxLength = 0;
    /// Why the last press was refused, shown until the next one.
    FormError error;

protected:
    void initUi() override {
        m_field = addTextbox({.caption = label});
        m_field->SetName("field");
        // Zero means no limit, as the email dialog passes; the PIN dialog passes 6.
        if (maxLength > 0)
            m_field->SetMaxLength(static_cast<unsigned long>(maxLength));
        addHint({.text = hint, .control = m_field})->SetName("about");
        // The status line starts empty and must be attached before the first submit, which clears
        // the error and may refuse.
        error.attach(addStatus({}));
    }

private:
    wxTextCtrl* m_field = nullptr;
};

void speak(app::AppContext& context, const std::string& text) {
    context.announcer->speak(text, 1);
}

// Blocks until the dialog closes and returns true only for its OK answer; a cancelled dialog gives
// false.
bool confirmWithPin(wxWindow* parent, app::AppContext& context) {
    CancelToken token;
    // The submit step runs only inside run(), while the body exists.
    FieldBody* body = nullptr;
    // body is captured by reference because it is still null here: the dialog needs submit when it
    // is built, and the body needs the dialog as its parent. A copy would stay null.
    auto submit = [&context, &body, token](std::function<void(bool)> done) {
        // The PIN lives only in this request's body: never in a path, a query or a log line.
        const auto pin = body->value();
        body->error.clear();
        // Checked before the call, so a mistyped PIN never reaches the service. Each path through
        // submit and its answer calls done once.
        if (!isDeletionPin(pin)) {
            body->error.refuse(context, "The PIN is 6 digits.", body->field());
            done(false);
            return;
        }
        context.api->call<AccountOperationResponse>(
            sdk::deleteAccountRequest(pin), token, [&context, done](Result<AccountOperationResponse> result) {
                if (!result) {
                    speak(context, "Couldn't delete your account: " + result.error().message);
                    done(false);
                    return;
                }
                done(true);
            });
    };
    kit::FormDialog dialog(parent, {.title = "Delete account",
                                    .affirmativeLabel = "&Delete account",
                                    .cancelLabel = "Cancel",
                                    .submit = std::move(submit),
                                    .busyText = wxString::FromUTF8("Deleting\xE2\x80\xA6")});
    // The dialog is the wxWidgets parent and destroys the body with itself, so nothing deletes it
    // here.
    body = new FieldBody(&dialog, "&Verification PIN",
                         "A 6-digit PIN has been sent to your email. It expires in 10 minutes.", 6);
    dialog.body = body;
    const int answer = dialog.run();
    // Comes before the return, while the dialog that done reports to still exists.
    token.cancel();
    return answer == wxID_OK;
}

} // namespace

// Only asks for the change: the signed-in address is not touched here, as it holds until both
// links are confirmed.
void changeEmail(wxWindow* parent, app::AppContext& context) {
    CancelToken token;
    // The submit step runs only inside run(), while the body exists.
    FieldBody* body = nullptr;
    auto submit = [&context, &body, token](std::function<void(bool)> done) {
        const auto address = body->value();
        body->error.clear();
        if (!looksLikeEmail(address)) {
            body->error.refuse(context, "Enter a valid email address.", body->field());
            done(false);
            return;
        }
        // The comparison is exact, so an address that differs only in upper or lower case goes on
        // to the service.
        if (address == context.auth->email()) {
            body->error.refuse(context, "That's your email already.", body->field());
            done(false);
            return;
        }
        context.api->call<AccountOperationResponse>(
            sdk::changeEmailRequest(address), token,
            [&context, done](Result<AccountOperationResponse> result) {
                if (!result) {
                    speak(context, "Couldn't change your email: " + result.error().message);
                    done(false);
                    return;
                }
                done(true);
            });
    };
    kit::FormDialog dialog(parent, {.title = "Change email",
                                    .affirmativeLabel = "&Update email",
                                    .cancelLabel = "Cancel",
                                    .submit = std::move(submit),
                                    .busyText = wxString::FromUTF8("Sending\xE2\x80\xA6")});
    body = new FieldBody(&dialog, "&New email address",
                         "We'll send confirmation links to your current email and the new one. It changes "
                         "once both are confirmed.",
                         0);
    dialog.body = body;
    const int answer = dialog.run();
    token.cancel();
    // Told only after an OK answer; a failed call has been spoken by the submit step already.
    if (answer == wxID_OK)
        wxMessageBox(
            "Confirmation links have been sent to your current email and the new one. Confirm both to "
            "finish the change.",
            "Change email", wxOK | wxICON_INFORMATION, parent);
}

void deleteAccount(wxWindow* parent, app::AppContext& context, CancelToken token, const Ask& ask) {
    const bool confirmed =
        ask(parent,
            {.title = "Delete your account?",
             .message = "This can't be undone. Your voxlets, comments and account data are deleted. We'll "
                        "email you a 6-digit PIN to confirm.",
             .okLabel = "Send PIN",
             .cancelLabel = "Cancel",
             .warning = true});
    // Nothing has been sent up to this point, so backing out leaves the account as it was.
    if (!confirmed)
        return;
    // The parent may be gone by the time the service answers: the caller's token is cancelled then.
    wxWeakRef<wxWindow> weakParent(parent);
    // Returns at once; the rest happens when the answer comes. The caller's token covers this
    // request only, and confirmWithPin makes its own for the deletion.
    context.api->call<AccountOperationResponse>(
        sdk::deletionPinRequest(), token, [&context, weakParent](Result<AccountOperationResponse> result) {
            if (!result) {
                speak(context, "Couldn't send the PIN: " + result.error().message);
                return;
            }
            wxWindow* parentNow = weakParent.get();
            // A destroyed parent ends the flow before the PIN dialog, which needs a living window
            // to open over.
            if (!parentNow || !confirmWithPin(parentNow, context))
                return;
            speak(context, "Your account has been deleted.");
            wxWindow* top = parentNow ? wxGetTopLevelParent(parentNow) : nullptr;
            // EndModal may be called only on a dialog that is running modally, so a plain frame or
            // a modeless dialog is left open.
            if (auto* dialog = dynamic_cast<wxDialog*>(top); dialog && dialog->IsModal())
                dialog->EndModal(wxID_CLOSE);
            // EndModal only tells the modal loop to stop, so the sign-out still runs before
            // ShowModal returns to its caller.
            context.auth->signOut();
        });
}

} // namespace sonvela::ui::accountActions
