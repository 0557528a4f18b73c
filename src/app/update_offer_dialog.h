#pragma once
// The modal question about a version an update check found: what is offered and what runs, a warning
// when it was put back on this computer before, the release notes, and "Update now" or "Later".

#include "update/update_records.h"

#include <string>

class wxWindow;

namespace sonvela::ui {

/// The sentence at the top of the dialog.
std::string updateOfferText(const swapkeeper::AvailableUpdate& offer, const std::string& currentVersion);
/// The notes box's text: the release notes, or a sentence saying there are none.
std::string updateNotesText(const swapkeeper::AvailableUpdate& offer);

/// Shows the dialog modally over `parent`; true for "Update now", false for "Later", Escape or closing.
bool showUpdateOffer(wxWindow* parent, const swapkeeper::AvailableUpdate& offer,
                     const std::string& currentVersion);

} // namespace sonvela::ui
