/*
 * Runs the modal form that creates a playlist or edits one, the choice resting on whether
 * `playlist` is null. A press of the main button reads the trimmed fields, refuses an empty name
 * on the spot, and otherwise sends a create or update request. The answer is spoken, handed to
 * `saved` on success, and reported through `done`, which tells the dialog how the press ended. A
 * cancel token shared with the request marks when the form is over.
 */
#include "ui/playlists/playlist_form.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/form_dialog.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "sdk/models/create_requests.h"
#include "sdk/requests/playlist_requests.h"
#include "ui/form_error.h"
#include "ui/playlists/playlist_rules.h"

#include <wx/choice.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace sonvela::ui {

namespace {

// Trims both ends, so "  Road mix " becomes "Road mix" and a box holding only spaces counts as
// empty.
std::string trimmedValue(const wxTextCtrl* box) {
    wxString value = box->GetValue();
    value.Trim(true).Trim(false);
    return value.utf8_string();
}

class PlaylistBody final : public kit::ViewPanel {
public:
    PlaylistBody(wxWindow* parent, const sdk::models::Playlist* playlist, a11y::Announcer& announcer)
        : kit::ViewPanel(parent), m_playlist(playlist), m_announcer(announcer) {}

    // The controls are null until `initUi` has run.
    wxTextCtrl* name = nullptr;
    wxTextCtrl* description = nullptr;
    wxChoice* visibility = nullptr;
    FormError error; ///< why the last press was refused, until the next one

    std::string visibilityValue() const {
        // `GetSelection` gives -1 when nothing is selected; `max` turns that into 0, the first
        // visibility in the table.
        const int index = std::max(0, visibility->GetSelection());
        return std::string(playlistVisibilities[static_cast<std::size_t>(index)].value);
    }

protected:
    void initUi() override {
        name = addTextbox(
            {.caption = "&Name", .value = m_playlist ? kit::fromUtf8(m_playlist->name) : wxString()});
        description = addTextbox(
            {.caption = "&Description",
             .value = m_playlist ? kit::fromUtf8(m_playlist->description.value_or("")) : wxString(),
             .multiline = true});
        description->SetMinSize(FromDIP(wxSize(-1, 70)));
        std::vector<wxString> labels;
        for (const auto& row : playlistVisibilities)
            labels.push_back(kit::fromUtf8(std::string(row.label)));
        // The labels are added in table order, so a position in the choice is also an index into
        // `playlistVisibilities`. `visibilityValue` and the change handler both depend on that.
        visibility = addChoice({.caption = "&Who can see it",
                                .items = labels,
                                .selection = m_playlist ? playlistVisibilityIndex(m_playlist->visibility) : 0,
                                .onChange = [this](int index) {
                                    // The index is clamped into the table before use: -1 reads the
                                    // first row, and one past the end reads the last.
                                    const auto row = playlistVisibilities[static_cast<std::size_t>(std::clamp(
                                        index, 0, static_cast<int>(playlistVisibilities.size()) - 1))];
                                    m_announcer.speak(std::string(row.description), a11y::kQueue);
                                }});
        // The status line starts empty and is where `error` shows its text, so it has to be
        // attached before a press can be refused.
        error.attach(addStatus({}));
        error.line()->SetName("error");
    }

private:
    const sdk::models::Playlist* m_playlist;
    a11y::Announcer& m_announcer;
};

} // namespace

PlaylistFormHook& playlistFormHook() {
    // One hook for the whole process, returned by reference so a caller can assign it. It stays
    // set until assigned again.
    static PlaylistFormHook hook;
    return hook;
}

void editPlaylist(wxWindow* parent, app::AppContext& context, const sdk::models::Playlist* playlist,
                  std::function<void(const sdk::models::Playlist&)> saved) {
    CancelToken token;
    // `submit` captures this pointer by reference because the body needs the dialog as its parent
    // and the dialog needs the options first. It is filled in below, before the dialog runs.
    PlaylistBody* body = nullptr;
    kit::FormDialog::Options options;
    options.title = playlist ? "Edit playlist" : "New playlist";
    options.affirmativeLabel = playlist ? "&Save" : "C&reate";
    options.cancelLabel = "Cancel";
    options.busyText = kit::fromUtf8("Saving…");
    // The dialog is modal: body, playlist, saved and token outlive every press.
    options.submit = [&](std::function<void(bool)> done) {
        const std::string name = trimmedValue(body->name);
        // Clears the last refusal first, so an old message doesn't stay beside a press that goes
        // through.
        body->error.clear();
        // Each way out of a press calls `done`: false here and after a failed request, true after
        // a saved one. A new path must do the same.
        if (name.empty()) {
            body->error.refuse(context, "Add a name", body->name);
            done(false);
            return;
        }
        const std::string description = trimmedValue(body->description);
        const std::string visibility = body->visibilityValue();
        const bool editing = playlist != nullptr;
        // The handler holds its own copies of `done`, `saved` and the token, as it runs after this
        // function object has returned.
        auto onReply = [&context, body, open = token, done, saved,
                        editing](Result<sdk::models::PlaylistResponse> reply) {
            if (!reply.ok()) {
                const std::string text = "Couldn't save the playlist: " + reply.error().message;
                kit::speak(context, text, a11y::kInterrupt);
                // The failure is spoken in any case, but the body is touched only while the token
                // is live, since the body goes away with the dialog.
                if (!open.isCancelled())
                    body->error.show(kit::fromUtf8(text), nullptr);
                done(false);
                return;
            }
            kit::speak(context, editing ? "Saved" : "Playlist created", a11y::kQueue);
            if (saved)
                saved(reply.value().data);
            done(true);
        };
        if (editing) {
            // Every field goes, changed or not; an emptied description is sent as "".
            const sdk::models::UpdatePlaylistRequest change{description, name, visibility};
            context.api->call<sdk::models::PlaylistResponse>(
                sdk::updatePlaylistRequest(playlist->public_id, change), token, std::move(onReply));
        } else {
            sdk::models::CreatePlaylistRequest create;
            create.name = name;
            create.visibility = visibility;
            // For a new playlist an empty description is left unset rather than sent as "", unlike
            // in the update above.
            if (!description.empty())
                create.description = description;
            context.api->call<sdk::models::PlaylistResponse>(sdk::newPlaylistRequest(create), token,
                                                             std::move(onReply));
        }
    };
    kit::FormDialog dialog(parent, std::move(options));
    body = new PlaylistBody(&dialog, playlist, *context.announcer);
    dialog.body = body;
    // Called once the body is in place and before `run()`, which blocks until the dialog closes.
    if (auto& hook = playlistFormHook())
        hook(dialog);
    dialog.run();
    // Reached after either button. It marks the form as over for a request still out, whose
    // handler holds a copy of this token.
    token.cancel();
}

} // namespace sonvela::ui
