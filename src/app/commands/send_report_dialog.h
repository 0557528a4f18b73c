#pragma once
// The "Send a report" dialog: what the problem is about, whom the member could not hear in a
// hangout, and what happened, sent with the account and the recent log through the error reports.

class wxWindow;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// Runs the modal dialog and returns when it has closed; the member hears the outcome.
void sendReport(wxWindow* parent, app::AppContext& context);

} // namespace sonvela::ui
