#pragma once
// The settings dialog: nine pages in a notebook, opened on the page asked for or on the one shown
// when it last closed in this run.

#include "core/cancel_token.h"
#include "sdk/models/update_requests.h"
#include "sdk/request.h"
#include "ui/feeds/view_timer.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class wxEvtHandler;
class wxFrame;
class wxWindow;

namespace kit {
class ViewPanel;
struct QuestionOptions;
} // namespace kit
namespace sonvela::app {
struct AppContext;
}
namespace sonvela::ui {
class GameSounds;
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

/// The dialog's size: what it wants, at least `minimum`, and within the screen's work area (a
/// dimension of 0 or less is not known and limits nothing). Pages taller than that scroll.
std::pair<int, int> settingsDialogSize(std::pair<int, int> wanted, std::pair<int, int> minimum,
                                       std::pair<int, int> area);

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
    /// The account page's yes/no questions; empty: the toolkit's box.
    std::function<bool(wxWindow* parent, const kit::QuestionOptions& question)> ask;
    /// The rows' debounce timers and the pages' apply and preview timers; empty: the toolkit's.
    TimerFactory timers;
    /// Width and height of the screen's work area the dialog must fit in; empty: the display's.
    std::function<std::pair<int, int>()> screenArea;
    /// The Games page's preview player; empty: game sounds over the context's hangout session.
    std::function<std::unique_ptr<GameSounds>(app::AppContext& context)> gameSounds;
    /// The Audio page's devices; each empty one is the audio library's own.
    struct AudioDevices {
        std::function<std::vector<std::string>()> captureNames;
        std::function<std::vector<std::string>()> playbackNames;
        /// Opens the content player's output again under the process-wide output name.
        std::function<void(app::AppContext& context)> reopenOutput;
    } audio;
};

/// The seams every opening of the dialog uses.
SettingsSeams& settingsSeams();
/// Fills the empty request builders and the unblock action with the program's own; pages, help and
/// timers are left as they are.
void fillStandardSeams(SettingsSeams& seams);

/// A page's timer: the seams' when set, else the toolkit's; `onFire` runs on the UI thread.
std::unique_ptr<ViewTimer> makePageTimer(wxEvtHandler& owner, std::function<void()> onFire);

/// Opens the dialog modally on `page` (0 to 8), or on the last page shown; returns once it closed.
void showSettings(wxFrame* parent, app::AppContext& context, std::optional<int> page = std::nullopt);

} // namespace sonvela::ui
