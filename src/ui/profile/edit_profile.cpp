/*
 * Runs the modal profile editor and sends the service what the member changed. The order of
 * editFields ties everything together: start values, boxes and the values read back share its five
 * positions, and its names lead a refused field to its box. A press of Save reads the boxes,
 * checks them against the starting values, builds the update and calls the service. The reply
 * either shows the error in the dialog or hands the stored profile to onSaved. The dialogOpen
 * token tells the reply whether the dialog is still there to be touched.
 */
#include "ui/profile/edit_profile.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/form_dialog.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "sdk/requests/profile_requests.h"
#include "ui/form_error.h"
#include "ui/profile/profile_rules.h"

#include <wx/textctrl.h>

#include <algorithm>
#include <array>

namespace sonvela::ui {

using kit::fromUtf8;

sdk::Request makeUpdateProfileRequest(const sdk::models::UpdateProfileRequest& body) {
    return sdk::updateProfileRequest(body);
}

// Returning a reference to the array keeps its length of five in the type. The third value is the
// limit in UTF-16 units, where 0 means no limit. Reordering the rows means reordering starts in
// initUi and the list in values.
const EditField (&editFields())[5] {
    static const EditField fields[5] = {{"username", "&Username", 20, false},
                                        {"full_name", "&Display name", 50, false},
                                        {"pronouns", "&Pronouns", 32, false},
                                        {"bio", "&Bio", 240, true},
                                        {"website", "&Website", 0, false}};
    return fields;
}

std::string trimAsciiSpace(const std::string& text) {
    // Matches the space and the five control characters from tab to carriage return. Bytes of
    // multi-byte UTF-8 characters are 0x80 or higher, so no character is cut apart. Text of
    // nothing but spaces ends with start equal to end and gives an empty string.
    const auto space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t start = 0, end = text.size();
    while (start < end && space(static_cast<unsigned char>(text[start])))
        ++start;
    while (end > start && space(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(start, end - start);
}

// Walks the UTF-8 text one character at a time and cuts before the first that would pass the
// limit. With a limit of 3, two letters and an emoji count 1, 2 and then 4, so the two letters are
// kept and the emoji is dropped whole.
std::string limitUtf16(const std::string& text, std::size_t maxUnits) {
    if (maxUnits == 0)
        return text;
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the character's length in UTF-8. Four-byte characters lie beyond the
        // Basic Multilingual Plane and need a surrogate pair, hence the width of 2; the others
        // take one unit.
        const std::size_t bytes = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const std::size_t width = lead >= 0xF0 ? 2 : 1;
        if (units + width > maxUnits)
            return text.substr(0, i);
        units += width;
        i += bytes;
    }
    return text;
}

namespace {

/// The editor's five boxes; their names are the request's JSON keys, so a refused field finds its box.
class EditProfileBody final : public kit::ViewPanel {
public:
    EditProfileBody(wxWindow* parent, format::ProfileFields start)
        : kit::ViewPanel(parent), m_start(std::move(start)) {}

    // Trimmed on reading, so spaces typed around a value are neither checked nor sent.
    format::ProfileFields values() const {
        const auto text = [this](int i) { return trimAsciiSpace(kit::toUtf8(m_boxes[i]->GetValue())); };
        return {text(0), text(1), text(2), text(3), text(4)};
    }

    /// The box named by a field's JSON key, or null.
    wxTextCtrl* box(const std::string& field) const {
        // An unknown name gives null, and the error is then shown without a box to go with it.
        for (int i = 0; i < 5; ++i)
            if (field == editFields()[i].name)
                return m_boxes[i];
        return nullptr;
    }

    // The boxes are null until initUi has run.
    wxWindow* focusTarget() override { return m_boxes[0] ? m_boxes[0] : kit::ViewPanel::focusTarget(); }

protected:
    void initUi() override {
        const std::string starts[5] = {m_start.username, m_start.fullName, m_start.pronouns, m_start.bio,
                                       m_start.website};
        for (int i = 0; i < 5; ++i) {
            const auto& field = editFields()[i];
            auto* box = addTextbox({.caption = field.label,
                                    .value = fromUtf8(starts[i]),
                                    .multiline = field.multiline,
                                    .section = "main",
                                    .proportion = field.multiline ? 1 : 0});
            box->SetName(field.name);
            if (field.multiline)
                box->SetMinSize(FromDIP(wxSize(-1, 80)));
            if (field.maxUnits > 0)
                limitBox(box, field.maxUnits);
            m_boxes[i] = box;
        }
        error.attach(addStatus({}));
        error.line()->SetName("error");
    }

public:
    FormError error; ///< why the last Save was refused, until the next one

private:
    // The toolkit counts characters, the service UTF-16 units: a character beyond the Basic
    // Multilingual Plane (an emoji) takes two, so the box is cut back to the service's limit.
    static void limitBox(wxTextCtrl* box, std::size_t maxUnits) {
        box->Bind(wxEVT_TEXT, [box, maxUnits](wxCommandEvent& event) {
            // Lets other handlers of the text event run too.
            event.Skip();
            const std::string text = kit::toUtf8(box->GetValue());
            const std::string kept = limitUtf16(text, maxUnits);
            // The kept text is a prefix of the original, so equal sizes mean nothing was cut and
            // the box can be left alone.
            if (kept.size() == text.size())
                return;
            const long caret = box->GetInsertionPoint();
            // ChangeValue sends no text event, so this handler isn't entered again as it would be
            // with SetValue. The caret is then put back, or at the end if its old place was cut
            // off.
            box->ChangeValue(fromUtf8(kept));
            box->SetInsertionPoint(std::min(caret, box->GetLastPosition()));
        });
    }

    format::ProfileFields m_start;
    std::array<wxTextCtrl*, 5> m_boxes{};
};

} // namespace

void editProfile(wxWindow* parent, app::AppContext& context, const sdk::models::ProfileDetail& profile,
                 std::function<void(const sdk::models::Profile&)> onSaved) {
    // Cancelled when the dialog closes: a reply after that no longer speaks or touches the dialog.
    CancelToken dialogOpen;
    const format::ProfileFields before = format::profileFieldsOf(plainProfile(profile));
    // The dialog needs its options first and the body needs the dialog as parent, so body is
    // filled in later. The submit handler captures it by reference and sees the real pointer when
    // pressed.
    EditProfileBody* body = nullptr;

    kit::FormDialog::Options options;
    options.title = "Edit your profile";
    options.affirmativeLabel = "&Save changes";
    options.cancelLabel = "Cancel";
    options.busyText = fromUtf8("Saving…");
    // The dialog is modal, so this frame (before, body, dialogOpen) outlives every press.
    options.submit = [&](std::function<void(bool)> done) {
        const auto after = body->values();
        body->error.clear();
        if (const auto problem = format::checkProfileEdit(before, after)) {
            auto* box = body->box(problem->field);
            body->error.refuse(context, problem->message, box);
            done(false);
            return;
        }
        const auto changes = format::profileUpdate(before, after);
        // An update equal to an empty one means nothing changed: the press succeeds without a
        // request and without calling onSaved.
        if (changes == sdk::models::UpdateProfileRequest{}) {
            done(true);
            return;
        }
        // The reply is always taken in: a change the service made still reaches the caller's page
        // when the dialog was closed while it was saving (the caller's callback guards its page).
        context.api->call<sdk::models::ProfileSuccessResponse>(
            makeUpdateProfileRequest(changes), CancelToken{},
            [&context, open = dialogOpen, body, done,
             onSaved](Result<sdk::models::ProfileSuccessResponse> reply) {
                // Both are needed: a reply can arrive intact and still say that the change was not
                // made.
                const bool saved = reply.ok() && reply.value().success;
                // Has to come before any use of body or done, because the dialog and its boxes may
                // be gone. The captured token is a copy that sees the cancel made after run.
                if (open.isCancelled()) {
                    if (saved && onSaved)
                        onSaved(reply.value().data);
                    return;
                }
                if (!reply.ok()) {
                    const std::string text = "Couldn't save: " + reply.error().message;
                    // The error's details are tried as a field name: "bio" finds the Bio box, and
                    // text that names no field gives null.
                    auto* box = body->box(reply.error().details);
                    body->error.refuse(context, text, box);
                    done(false);
                    return;
                }
                if (!saved) {
                    const std::string text = "Couldn't save: The service didn't make the change. Try again.";
                    kit::speak(context, text, a11y::kInterrupt);
                    body->error.show(fromUtf8(text), nullptr);
                    done(false);
                    return;
                }
                kit::speak(context, "Profile updated", a11y::kQueue);
                if (onSaved)
                    onSaved(reply.value().data);
                done(true);
            });
    };
    kit::FormDialog dialog(parent, std::move(options));
    body = new EditProfileBody(&dialog, before);
    dialog.body = body;
    dialog.run();
    // Reached once the dialog has closed and before it is destroyed at the end of this function,
    // so a later reply takes the cancelled branch.
    dialogOpen.cancel();
}

} // namespace sonvela::ui
