/*
 * Shows the games page as two lists, each filled by its own API reply. initUi builds the widgets
 * and then calls reload, which sends the requests; the answers may arrive in either order. An
 * answer replaces a data vector and the rows made from it together, so a row index also picks the
 * entry behind the row. Activation and the context menu go back to that vector by index to open a
 * table, a bot game or the rules.
 */
#include "ui/games/games_view.h"

#include "a11y/accessible_object.h"
#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "games/json_access.h"
#include "kit/context_helpers.h"
#include "kit/menus.h"
#include "kit/view_stack.h"
#include "sdk/requests/games_requests.h"
#include "ui/games/game_start_dialogs.h"
#include "ui/games/game_table_view.h"

#include <wx/menu.h>
#include <wx/stattext.h>

namespace sonvela::ui {
namespace {

/// Of repeated refreshes only the newest answer of each kind lands.
enum GamesReplies { MyTablesReply, CatalogueReply };

// A context without an auth manager counts as signed out.
bool signedIn(const app::AppContext& app) {
    return app.auth && app.auth->state() == auth::AuthState::SignedIn;
}

} // namespace

GamesView::GamesView(wxWindow* parent, app::AppContext& app) : kit::ViewPanel(parent), m_app(app) {
    setTitle("Games");
}

void GamesView::initUi() {
    m_mineList = addList({.caption = "Your games",
                          .source = &m_mineRows,
                          .columns = {{"Table", 420}},
                          .header = false,
                          .backend = kit::kDefaultBackend,
                          .section = "main",
                          .proportion = 1});
    m_mineList->onActivate = [this](std::size_t row) { openTable(row); };
    // The list and its caption start hidden as a pair; onMine shows both once there are tables.
    if (auto* caption = captionOf(m_mineList->window()))
        caption->Hide();
    m_mineList->window()->Hide();

    m_gamesList = addList({.caption = "Games",
                           .source = &m_gameRows,
                           .columns = {{"Game", 520}},
                           .header = false,
                           .backend = kit::kDefaultBackend,
                           .section = "main",
                           .proportion = 2});
    m_gamesList->onActivate = [this](std::size_t row) {
        // The index comes from the list control, so it is checked against the entries before one
        // is used.
        if (row < m_games.size())
            playAgainstBots(this, m_app, m_games[row], replies().token(),
                            [this](const std::string& id, const std::string& title) {
                                openGameTable(m_app, id, wxString::FromUTF8(title));
                            });
    };
    m_gamesList->onContextMenu = [this](std::optional<std::size_t>) { showGameActions(); };
    m_status = addStatus({.text = wxString::FromUTF8("Loading games\u2026"), .section = "main"});
    // A screen reader reads what labels a list as the focus enters it, never its description: the
    // status line, which says what Enter does once the games came, labels the catalogue too.
    a11y::setLabelRelation(m_gamesList->window(), m_status);

    // Until the first catalogue has arrived the flag is false, so a show event during loading does
    // not repeat the request that reload has sent. Skip lets the event's normal handling go on.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        // Coming back from a table re-reads the own tables; the catalogue rarely changes.
        if (event.IsShown() && m_catalogueLoaded)
            loadMine();
    });
    // Stays last: the reply handlers use both lists and the status line without testing them for
    // null.
    reload();
}

// Own tables come first while they are visible, then the catalogue. Before initUi has run both
// pointers are null and the base class decides.
wxWindow* GamesView::focusTarget() {
    if (m_mineList && m_mineList->window()->IsShown())
        return m_mineList->window();
    if (m_gamesList)
        return m_gamesList->window();
    return kit::ViewPanel::focusTarget();
}

wxString GamesView::statusText() const {
    return m_status ? m_status->GetLabelText() : wxString();
}

void GamesView::reload() {
    loadMine();
    m_app.api->call<nlohmann::json>(
        sdk::listGamesRequest(), replies().token(),
        replies().latest(CatalogueReply, [this](Result<nlohmann::json> reply) {
            // A failed reload changes only the status: rows already shown stay, and
            // m_catalogueLoaded keeps its value.
            if (!reply.ok()) {
                kit::reportStatus(m_app, m_status,
                                  wxString::FromUTF8("Games didn't load: " + reply.error().message),
                                  a11y::kInterrupt);
                return;
            }
            onCatalogue(games::payloadData(reply.value()));
        }));
}

void GamesView::loadMine() {
    // Signed out, no request is made and the list is left as it is.
    if (!signedIn(m_app))
        return;
    m_app.api->call<nlohmann::json>(sdk::myGameTablesRequest(), replies().token(),
                                    replies().latest(MyTablesReply, [this](Result<nlohmann::json> reply) {
                                        // A failed re-read keeps what the list showed.
                                        if (reply.ok())
                                            onMine(games::payloadData(reply.value()));
                                    }));
}

void GamesView::onMine(const nlohmann::json& payload) {
    m_mine = readMineTables(payload);
    m_mineRows.rows.clear();
    for (const auto& table : m_mine)
        m_mineRows.rows.push_back({table.summary.publicId, wxString::FromUTF8(mineTableLabel(table))});
    // Read before the list may be hidden below, since hiding a window can itself move the focus
    // away and the answer would be lost.
    const bool hadFocus = wxWindow::FindFocus() == m_mineList->window();
    const bool any = !m_mine.empty();
    if (auto* caption = captionOf(m_mineList->window()))
        caption->Show(any);
    m_mineList->window()->Show(any);
    m_mineList->refresh(true);
    // Only fills a gap: a selection that is still there after the refresh is not moved back to the
    // top.
    if (any && !m_mineList->selection())
        m_mineList->select(0);
    // When the last own table goes while its list has the focus, the keyboard user is taken to the
    // catalogue instead of being left on a hidden window.
    if (!any && hadFocus)
        m_gamesList->focus();
    layout.relayout();
}

void GamesView::onCatalogue(const nlohmann::json& payload) {
    m_games = readCatalogue(payload);
    m_gameRows.rows.clear();
    for (const auto& entry : m_games)
        m_gameRows.rows.push_back({games::stringAt(entry, "key"), wxString::FromUTF8(catalogueLabel(entry))});
    // Set for an empty catalogue too, because it records that an answer came, not that there are
    // games.
    m_catalogueLoaded = true;
    m_gamesList->refresh(true);
    if (!m_gamesList->selection() && m_gameRows.count() > 0)
        m_gamesList->select(0);
    if (m_games.empty())
        kit::reportStatus(m_app, m_status, "No games to play yet.", a11y::kQueue);
    else
        m_status->SetLabelText("Enter plays a game against bots.");
    Layout();
}

void GamesView::openTable(std::size_t row) {
    if (row >= m_mine.size())
        return;
    const auto& summary = m_mine[row].summary;
    if (summary.venueType == "hangout") {
        m_app.announcer->speak("This table is in a hangout. Join the hangout to play it.", a11y::kQueue);
        return;
    }
    openGameTable(m_app, summary.publicId, wxString::FromUTF8(summary.name));
}

std::unique_ptr<wxMenu> GamesView::makeGameActions() {
    const auto row = m_gamesList ? m_gamesList->selection() : std::nullopt;
    if (!row || *row >= m_games.size())
        return nullptr;
    // A copy, which the menu handler captures by value in turn: a new catalogue may replace
    // m_games before the handler runs, and a reference into it would dangle.
    const nlohmann::json entry = m_games[*row];
    const std::string key = games::stringAt(entry, "key");
    auto menu = std::make_unique<wxMenu>();
    kit::appendMenuItem(*menu, wxString::FromUTF8("&Play against bots\u2026\tEnter"), [this, entry] {
        playAgainstBots(this, m_app, entry, replies().token(),
                        [this](const std::string& id, const std::string& title) {
                            openGameTable(m_app, id, wxString::FromUTF8(title));
                        });
    });
    kit::appendMenuItem(*menu, "&How to play",
                        [this, key] { showGameRules(this, m_app, key, replies().token()); });
    return menu;
}

void GamesView::showGameActions() {
    // PopupMenu returns once the menu is closed and does not take ownership, so the menu lives
    // just for this statement. With no valid selection there is no menu and nothing pops up.
    if (auto menu = makeGameActions())
        m_gamesList->window()->PopupMenu(menu.get());
}

void openGames(app::AppContext& app) {
    if (!app.stack)
        return;
    // The stack is also the page's parent window, so wxWidgets destroys the page along with it.
    kit::openPage(*app.stack, kit::pageKey("games"), [&] { return new GamesView(app.stack, app); });
}

} // namespace sonvela::ui
