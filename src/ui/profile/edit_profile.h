#pragma once
// The editor of the signed-in member's five profile texts: a modal form that checks them, sends
// only what changed in one PATCH /profiles/me, speaks the outcome and hands the saved profile back.

#include "sdk/models/profile.h"
#include "sdk/models/update_requests.h"
#include "sdk/request.h"
#include "text/profile_edit.h"

#include <cstddef>
#include <functional>
#include <string>

class wxWindow;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// PATCH "/profiles/me" with the set fields of the body only; the account settings send theirs too.
sdk::Request makeUpdateProfileRequest(const sdk::models::UpdateProfileRequest& body);

/// Shows the editor over `parent` and returns when it closed. `onSaved` (may be empty) receives the
/// profile the service now holds, at most once, before the dialog closes after a save.
void editProfile(wxWindow* parent, app::AppContext& context, const sdk::models::ProfileDetail& profile,
                 std::function<void(const sdk::models::Profile&)> onSaved);

/// One box of the editor: its name (the JSON key), label, most UTF-16 units (0: no limit), lines.
struct EditField {
    const char* name;
    const char* label; ///< the box's caption, with its Alt+letter
    std::size_t maxUnits;
    bool multiline;
};
/// The five boxes in order: username, full_name, pronouns, bio, website.
const EditField (&editFields())[5];

/// White space below 127 removed at both ends; a no-break space or any other character stays.
std::string trimAsciiSpace(const std::string& text);
/// The longest start of the text within `maxUnits` UTF-16 units, cut between characters; 0 keeps all.
std::string limitUtf16(const std::string& text, std::size_t maxUnits);

} // namespace sonvela::ui
