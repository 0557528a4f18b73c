/*
 * Runs the modal form that edits a voxlet and sends the changes to the service. editVoxlet builds
 * the dialog around an EditBody; Save calls submitEdit, which reads the fields, refuses an empty
 * title and otherwise sends the request. A good reply is spoken, emitted on context.voxletChanged
 * and handed to the caller. The request works on the body by reference, so the dialog's cancel
 * token must end it before the body goes.
 */
#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/form_dialog.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "sdk/requests/voxlet_requests.h"
#include "ui/form_error.h"
#include "ui/voxlet_menu.h"
#include "ui/voxlets/edit_voxlet_body.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

namespace sonvela::ui {

namespace {

using kit::fromUtf8;

class EditBody final : public kit::ViewPanel {
public:
    EditBody(wxWindow* parent, const sdk::models::Voxlet& voxlet) : kit::ViewPanel(parent), voxlet(voxlet) {}

    // Reads the controls, so it can be called only after initUi has made them.
    EditForm form() const {
        wxString title = this->title->GetValue();
        // Trims the right end, then the left, so a title of spaces alone comes out empty and
        // submitEdit refuses it.
        title.Trim(true).Trim(false);
        EditForm f;
        f.title = title.utf8_string();
        // A selection of -1 can mean no control or nothing chosen; hasVisibility tells the two
        // apart.
        f.hasVisibility = visibility != nullptr;
        f.visibilitySelection = visibility ? visibility->GetSelection() : -1;
        f.isExplicit = isExplicit->GetValue();
        f.isAi = isAi->GetValue();
        return f;
    }

    // A copy of the voxlet as it was when the form opened; edits live in the controls until they
    // are saved.
    const sdk::models::Voxlet voxlet;
    wxTextCtrl* title = nullptr;
    FormError error; ///< why the last save was refused, until the next one
    // Stays null for a voxlet in a bubble, which gets no visibility choice.
    wxChoice* visibility = nullptr;
    wxCheckBox* isExplicit = nullptr;
    wxCheckBox* isAi = nullptr;

protected:
    void initUi() override {
        title = addTextbox({.caption = "&Title", .value = fromUtf8(voxlet.title)});
        title->SetMaxLength(200);
        if (!voxlet.bubble) {
            std::vector<wxString> labels;
            for (const auto& option : visibilityOptions)
                labels.emplace_back(kit::fromUtf8(std::string(option.label)));
            // An unknown visibility opens with nothing chosen, so saving keeps it as it is.
            visibility = addChoice({.caption = "&Who can see it",
                                    .items = labels,
                                    .selection = knownVisibility(voxlet.visibility).value_or(-1)});
        }
        isExplicit = addCheckbox({.label = "&Explicit content", .value = voxlet.is_explicit});
        isAi = addCheckbox({.label = "Contains &AI-generated content", .value = voxlet.is_ai});
        error.attach(addStatus({}));
        error.line()->SetName("error");
    }
};

// Each path that finishes calls done once: false after a refusal or a failed request, true after a
// save. A reply dropped by the token calls nothing.
void submitEdit(app::AppContext& context, EditBody& body, const CancelToken& token,
                const std::function<void(const sdk::models::Voxlet&)>& onSaved,
                std::function<void(bool)> done) {
    const EditForm form = body.form();
    // Cleared before the title is checked, so an old message does not stand beside a new attempt.
    body.error.clear();
    if (form.title.empty()) {
        body.error.refuse(context, "Add a title", body.title);
        done(false);
        return;
    }
    // The reply is dropped with the dialog's token, so the body is there whenever it runs.
    context.api->call<sdk::models::VoxletSuccessResponse>(
        sdk::editVoxletRequest(body.voxlet.public_id, editBody(form)), token,
        [&context, &body, onSaved, done](Result<sdk::models::VoxletSuccessResponse> reply) {
            if (!reply.ok()) {
                const std::string text = "Couldn't save: " + reply.error().message;
                // Both spoken at once and left in the error line, so the reason can still be read
                // afterwards.
                kit::speak(context, text, a11y::kInterrupt);
                body.error.show(fromUtf8(text), nullptr);
                done(false);
                return;
            }
            kit::speak(context, "Saved", a11y::kQueue);
            context.voxletChanged.emit(reply.value().data);
            if (onSaved)
                onSaved(reply.value().data);
            // Called last, after the listeners and onSaved have had the service's copy; the body
            // is not used after it.
            done(true);
        });
}

} // namespace

// One hook for the whole process, made on first use and returned by reference so that it can be
// set.
EditDialogHook& editDialogHook() {
    static EditDialogHook hook;
    return hook;
}

void editVoxlet(wxWindow* parent, app::AppContext& context, const sdk::models::Voxlet& voxlet,
                std::function<void(const sdk::models::Voxlet&)> onSaved) {
    CancelToken token;
    // The dialog needs its submit handler before the body can be made with the dialog as parent.
    // The handler therefore captures this pointer by reference and sees the value set below.
    EditBody* body = nullptr;
    kit::FormDialog dialog(parent, {.title = "Edit voxlet",
                                    .affirmativeLabel = "&Save",
                                    .cancelLabel = "Cancel",
                                    .submit =
                                        [&](std::function<void(bool)> done) {
                                            submitEdit(context, *body, token, onSaved, std::move(done));
                                        },
                                    .busyText = kit::fromUtf8("Saving…")});
    body = new EditBody(&dialog, voxlet);
    dialog.body = body;
    // Runs once the body is in place and before the modal loop, so the hook sees a complete
    // dialog.
    if (auto& hook = editDialogHook())
        hook(dialog);
    dialog.run();
    // Closing the dialog can leave a save under way. Cancelling here, while the dialog and body
    // still exist, keeps its reply from reaching them after this function returns.
    token.cancel();
}

} // namespace sonvela::ui
