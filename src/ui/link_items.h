#pragma once
// The "Open link" items of a context menu for the web addresses in a text. An address opens only
// after a warning names it, and goes to the desktop's browser as one argument, never through a shell.

#include <functional>
#include <string>

class wxMenu;
class wxWindow;

namespace sonvela::a11y {
class Announcer;
}

namespace sonvela::ui {

/// Hands an address to the desktop's browser; false when it could not be started.
using BrowserLauncher = std::function<bool(const std::string& url)>;
/// The launcher the link items use: "xdg-open" with the address as its one argument, unless a test
/// put another in place. UI thread.
BrowserLauncher& browserLauncher();

/// Appends "Open lin&k…" for one link, a submenu "Open lin&k" for several, nothing for none.
void appendLinkItems(wxMenu& menu, wxWindow* parent, a11y::Announcer& announcer, const std::string& text);
/// Asks "External link warning" and, on "Open link", opens the escaped address; speaks a failure.
void openExternalLink(wxWindow* parent, a11y::Announcer& announcer, const std::string& url);

/// What the warning asks; replaceable in tests (true opens).
using LinkQuestion = std::function<bool(wxWindow* parent, const std::string& url)>;
LinkQuestion& linkQuestion();

} // namespace sonvela::ui
