#pragma once
// The settings dialog: nine pages in a notebook, opened on the page asked for or on the one shown
// when it last closed in this run.

#include "core/cancel_token.h"
#include "sdk/models/update_requests.h"
#include "sdk/request.h"
#include "ui/feeds/view_timer.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

class wxFrame;
class wxWindow;

namespace kit {
class ViewPanel;
}
namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// The notebook's pages, in order; the index is what showSettings takes.
enum class SettingsPage {
    Account,
    Blocked,
    Audio,
    Hangouts,
    Games,
    Announcements,
    Sounds,
    Window,
    Shortcuts
};
inline constexpr int kSettingsPageCount = 9;

/// Builds one page on the notebook.
using SettingsPageMaker = std::function<kit::ViewPanel*(wxWindow* parent, app::AppContext& context)>;

/// What the dialog takes from the areas around it, filled in once at start-up (and by tests).
struct SettingsSeams {
    /// F1 in the dialog.
    std::function<void()> help;
    /// Pages made elsewhere, by index; an empty maker leaves the page saying it is not in this build.
    std::array<SettingsPageMaker, kSettingsPageCount> pages{};
    /// The account page's requests that other areas build: GET "/settings", GET "/profiles/{id}"
    /// and PATCH "/profiles/me".
    std::function<sdk::Request()> settingsRequest;
    std::function<sdk::Request(const std::string& id)> profileRequest;
    std::function<sdk::Request(const sdk::models::UpdateProfileRequest&)> updateProfileRequest;
    /// Unblocks one person after asking (the following area's action); `done` runs only on success.
    std::function<void(wxWindow* parent, app::AppContext& context, CancelToken token, const std::string& id,
                       const std::string& name, std::function<void()> done)>
        unblock;
    /// The rows' debounce timers; empty: the toolkit's.
    TimerFactory timers;
};

/// The seams every opening of the dialog uses.
SettingsSeams& settingsSeams();

/// Opens the dialog modally on `page` (0 to 8), or on the last page shown; returns once it closed.
void showSettings(wxFrame* parent, app::AppContext& context, std::optional<int> page = std::nullopt);

} // namespace sonvela::ui
