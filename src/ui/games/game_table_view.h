#pragma once
// The screen of one open game table: a prompt, one accessible list per zone with the drawn table
// laid over it, the players and the table facts, the buttons of the moment and the options menu.
// It keeps one table session in step, plays the table's sounds and speaks its texts in bursts.
// Standalone it sits on a view stack; hosted, a page (a hangout's "Table") gives it hooks.

#include "kit/view_panel.h"
#include "ui/feeds/view_timer.h"
#include "ui/games/game_sounds.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxButton;
class wxMenu;
class wxStaticText;
class wxTextCtrl;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::games {
class TableSession;
}

namespace sonvela::ui {

class GameTableView : public kit::ViewPanel {
public:
    /// What a hosting page gives; a standalone view has an empty one.
    struct Host {
        bool hosted = false; ///< the view never sets the page title
        std::function<bool()> mayModerate;
        /// After every render: whether the table waits for a move of the member, and the prompt key.
        std::function<void(bool waiting, const std::string& promptKey)> onWaiting;
        /// The member ended the table; the table id.
        std::function<void(const std::string& tableId)> onEnded;
        /// When set, the table opens only once it answers true (with 20 s of patience).
        std::function<bool()> ready;
    };

    /// What tests replace; every empty member takes the real one.
    struct Seams {
        TimerFactory timers; ///< the 250 ms tick and the 300 ms announcement flush
        std::function<bool()> watched;
        std::function<bool()> shown;
        /// A yes-or-no question; true for the affirmative answer.
        std::function<bool(wxWindow* parent, const kit::QuestionOptions& options)> ask;
        /// Pops the menu up on the anchor; returns once it closed.
        std::function<void(wxWindow* anchor, wxMenu& menu)> popup;
        std::optional<GameSoundPorts> sounds;
    };

    /// Standalone.
    GameTableView(wxWindow* parent, app::AppContext& app, std::string tableId, wxString title);
    GameTableView(wxWindow* parent, app::AppContext& app, std::string tableId, wxString title, Host host);
    GameTableView(wxWindow* parent, app::AppContext& app, std::string tableId, wxString title, Host host,
                  Seams seams);
    ~GameTableView() override;

    /// Goes at once, or, while one of its own menus or questions is open, hidden until that closes,
    /// whose answer is then dropped. A page that replaces its table calls this instead of deleting it.
    void dispose();

    wxWindow* focusTarget() override;
    /// F5: reads the table again once it was opened.
    void reload() override;

    const std::string& tableId() const;
    /// Shown on screen, in the active top-level window.
    bool isWatched() const;
    const games::TableSession& session() const;
    /// Shows what the session holds; `full` after an open also reads the layout and the title.
    /// The text to announce, if any (the view's own updates announce it themselves).
    std::optional<std::string> render(bool full);

    /// The controls, for the pages that host the view and for tests.
    wxTextCtrl* promptField() const;
    wxStaticText* noticeText() const;
    wxButton* optionsButton() const;
    /// The list of a zone of the view, or null.
    kit::VirtualList* zoneList(const std::string& zoneId) const;
    kit::VirtualList* playersList() const;
    kit::VirtualList* infoList() const;
    /// The buttons of the bar, then of the aside actions, in display order.
    std::vector<wxButton*> actionButtons() const;

protected:
    void initUi() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

/// Pushes a standalone table view on the current view stack; nothing for an empty id or no stack.
void openGameTable(app::AppContext& app, const std::string& tableId, const wxString& title);

} // namespace sonvela::ui
