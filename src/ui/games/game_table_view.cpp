#include "ui/games/game_table_view.h"
#include "kit/text_helpers.h"

#include "a11y/announcer.h"
#include "games/sound_cues.h"
#include "kit/accessibility.h"
#include "kit/context_helpers.h"
#include "kit/field_text.h"
#include "kit/view_stack.h"
#include "ui/games/game_table_menus.h"
#include "ui/games/game_table_view_impl.h"
#include "ui/games/table_canvas_palette.h"
#include "ui/menus/menu_label.h"

#include <wx/button.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

namespace sonvela::ui {
namespace {

using namespace std::chrono_literals;

constexpr auto kTickPeriod = 250ms;
/// How long a hosted table that the server does not show yet is asked for again.
constexpr auto kHostedPatience = std::chrono::seconds(20);
constexpr int kListWidth = 420;
/// Ticks a retired control lives on, hidden, after the focus left it.
constexpr int kLeavingTicks = 4;
/// Ticks a page on its own stands before its prompt takes the focus. A screen reader handles the
/// page's first events late, the prompt's own first text event among them; one that handles that
/// event after the prompt took the focus, while it knows of no focus (as Orca after a dialog closed
/// by a key released a moment later), takes the field silently and says nothing of the focus.
constexpr int kSettleTicks = 2;
/// The side column's width, in DIP: 30 % of the panel within these bounds.
constexpr int kSideColumnMin = 260;
constexpr int kSideColumnMax = 380;

using kit::fromUtf8;

std::unique_ptr<kit::VirtualList> makeList(wxWindow* parent, TableRows& rows, const wxString& column,
                                           const wxString& name) {
    kit::VirtualListOptions options;
    options.columns = {kit::ListColumn{column, kListWidth}};
    options.header = false;
    options.backend = kit::kDefaultBackend;
    options.name = name;
    return std::make_unique<kit::VirtualList>(parent, rows, std::move(options));
}

std::unique_ptr<GameSounds> makeSounds(app::AppContext& app, std::optional<GameSoundPorts> ports) {
    if (ports)
        return std::make_unique<GameSounds>(std::move(*ports));
    if (app.hangout)
        return std::make_unique<GameSounds>(*app.hangout);
    return std::make_unique<GameSounds>(GameSoundPorts{});
}

} // namespace

TablePair::~TablePair() {
    destroy();
}

void TablePair::destroy() {
    if (canvas) {
        canvas->Destroy();
        canvas = nullptr;
    }
    list.reset();
}

bool Retired::holds(const wxWindow* focus) const {
    if (!focus)
        return false;
    for (const auto& zone : zones)
        if (zone->pair.list->window() == focus)
            return true;
    return std::find(buttons.begin(), buttons.end(), focus) != buttons.end() ||
           std::find(hidden.begin(), hidden.end(), focus) != hidden.end();
}

// Out of the scrolled panel, whose scrolling moves every child it holds, shown or not.
void Retired::park(wxWindow* holder) {
    for (const auto& zone : zones) {
        zone->pair.canvas->Reparent(holder);
        zone->pair.list->window()->Reparent(holder);
    }
    for (auto* button : buttons)
        button->Reparent(holder);
    for (auto* window : hidden)
        window->Hide();
    hidden.clear();
}

void Retired::handOver(Retired& into) {
    for (auto& zone : zones)
        into.zones.push_back(std::move(zone));
    zones.clear();
    into.buttons.insert(into.buttons.end(), buttons.begin(), buttons.end());
    buttons.clear();
}

void Retired::destroy() {
    zones.clear();
    for (auto* button : buttons)
        button->Destroy();
    buttons.clear();
}

GameTableView::Impl::Impl(GameTableView& view, app::AppContext& context, std::string id, wxString name,
                          Host hostHooks, Seams testSeams)
    : self(view), app(context), host(std::move(hostHooks)), seams(std::move(testSeams)),
      tableId(std::move(id)), title(std::move(name)) {
    if (!seams.timers)
        seams.timers = toolkitTimers();
    session = std::make_unique<games::TableSession>(*app.api, *app.realtime, tableId);
    sounds = makeSounds(app, std::move(seams.sounds));
    TableAnnouncements::Ports ports;
    ports.timers = seams.timers;
    ports.watched = [this] { return watched(); };
    ports.speakQueued = [this](const std::string& text) { app.announcer->speak(text, a11y::kQueue); };
    speech = std::make_unique<TableAnnouncements>(self, std::move(ports));
    tickTimer = seams.timers(self, [this] { onTimer(); });
}

GameTableView::Impl::~Impl() = default;

void GameTableView::Impl::build() {
    // Made empty and filled quietly: the prompt takes the focus right away (see replaceFieldText).
    promptField = new wxTextCtrl(&self, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL | wxBORDER_NONE,
                                 wxDefaultValidator, "text");
    kit::setAccessibleName(promptField, title);
    promptName = title;
    promptField->SetBackgroundColour(self.GetBackgroundColour());
    promptField->SetFont(self.GetFont().Bold().Scaled(1.35f));
    promptField->SetMinSize(wxSize(-1, self.FromDIP(6) + 2 * promptField->GetCharHeight()));
    self.layout.add("main", promptField, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    kit::replaceFieldText(*promptField, wxString::FromUTF8("Opening the table\u2026"));

    noticeText = kit::newPlainText(&self, wxString());
    noticeText->Hide();
    self.layout.add("main", noticeText, 0, wxLEFT | wxRIGHT, 8);

    parking = new wxWindow(&self, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "parking");
    parking->Hide();

    panel = new wxScrolledWindow(&self, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxVSCROLL | wxTAB_TRAVERSAL, "panel");
    panel->SetScrollRate(0, self.FromDIP(20));
    panelSizer = new wxBoxSizer(wxVERTICAL);
    panel->SetSizer(panelSizer);
    self.layout.add("main", panel, 1, wxEXPAND | wxTOP, 4);

    // Each list is made before its canvas, so the canvas lies above it.
    players.list = makeList(panel, players.rows, "Player", "Players");
    players.canvas = new TableCanvas(panel, TableCanvas::Kind::Players);
    overlay(players);
    info.list = makeList(panel, info.rows, "Item", "Table");
    info.canvas = new TableCanvas(panel, TableCanvas::Kind::Table);
    overlay(info);

    attributionText = kit::newPlainText(panel, wxString());
    optionsButton = new wxButton(panel, wxID_ANY, wxString::FromUTF8("Game options\u2026"), wxDefaultPosition,
                                 wxDefaultSize, 0, wxDefaultValidator, "button");
    optionsButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { showOptions(); });

    for (auto* window : {players.list->window(), static_cast<wxWindow*>(players.canvas), info.list->window(),
                         static_cast<wxWindow*>(info.canvas), static_cast<wxWindow*>(attributionText)})
        window->Hide();
    // A table on a page of its own takes nothing of the focus until its prompt is given it: the
    // window, coming back from a dialog, would hand its focus to the page's first control, the
    // prompt, before a screen reader has handled the prompt's own first events.
    if (!host.hosted)
        enableFirstControls(false);

    panel->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        self.CallAfter([this] {
            if (fitColumns())
                panel->Layout();
            fitRoom();
            placeOverlays();
        });
    });

    updatesConnection =
        session->updated.connect([this](const games::TableSession::Update& u) { onUpdate(u); });
    refusedConnection = session->refused.connect([this](const std::string& text) { onRefused(text); });
    openFailedConnection =
        session->openFailed.connect([this](const std::string& text) { onOpenFailed(text); });

    arrange();
    startWhenShown();
    tickTimer->start(kTickPeriod, false);
}

void GameTableView::Impl::overlay(TablePair& pair) {
    auto follow = [&pair](wxEvent& event) {
        event.Skip();
        if (pair.list && pair.canvas)
            pair.list->window()->SetSize(pair.canvas->GetRect());
    };
    pair.canvas->Bind(wxEVT_SIZE, follow);
    pair.canvas->Bind(wxEVT_MOVE, follow);
    pair.list->onSelect = [&pair](std::size_t) {
        pair.canvas->setCurrent(pair.list->selection(), wxWindow::FindFocus() == pair.list->window());
    };
    // A list window that goes while it has the focus loses it after its canvas has gone.
    auto focusChanged = [&pair](bool focused) {
        if (pair.canvas && pair.list)
            pair.canvas->setCurrent(pair.list->selection(), focused);
    };
    pair.list->window()->Bind(wxEVT_SET_FOCUS, [focusChanged](wxFocusEvent& event) {
        event.Skip();
        focusChanged(true);
    });
    pair.list->window()->Bind(wxEVT_KILL_FOCUS, [focusChanged](wxFocusEvent& event) {
        event.Skip();
        focusChanged(false);
    });
    auto press = [&pair](std::size_t row) {
        pair.list->select(row);
        pair.list->focus();
        pair.canvas->setCurrent(row, true);
    };
    pair.canvas->onActivate = press;
    pair.canvas->onMenu = press;
    pair.canvas->onHeightChanged = [this] { relayoutScroll(); };
}

void GameTableView::Impl::placePair(TablePair& pair, const wxRect& span) {
    pair.list->window()->SetSize(pair.canvas->GetRect());
    pair.canvas->Raise();
    pair.canvas->setTableSpan(span);
}

void GameTableView::Impl::placeOverlays() {
    // The span is kept where the panel's contents lie unscrolled, as each canvas places itself
    // when it paints, so the table top stays one piece at any scroll position.
    wxRect span;
    for (const auto& id : arrangement.main) {
        const auto found = zoneLists.find(id);
        if (found == zoneLists.end())
            continue;
        wxRect rect = found->second->pair.canvas->GetRect();
        rect.SetPosition(panel->CalcUnscrolledPosition(rect.GetPosition()));
        if (rect.IsEmpty())
            continue;
        span = span.IsEmpty() ? rect : span.Union(rect);
    }
    for (auto& [id, zone] : zoneLists)
        placePair(zone->pair, span);
    placePair(players, span);
    placePair(info, span);
}

void GameTableView::Impl::relayoutScroll() {
    panel->Layout();
    panel->FitInside();
    fitRoom();
    placeOverlays();
}

// The side column takes a share of the width within bounds; the table keeps the rest.
bool GameTableView::Impl::fitColumns() {
    if (!sideColumn)
        return false;
    const int width = panel->GetClientSize().x;
    const int side = std::clamp(width * 3 / 10, self.FromDIP(kSideColumnMin), self.FromDIP(kSideColumnMax));
    if (sideColumn->GetMinSize().x == side)
        return false;
    sideColumn->SetMinSize(wxSize(side, -1));
    return true;
}

// The window's height, less what everything but these zones needs in their column, shared among
// them. It depends only on the other parts, so a zone that changes its height after its room
// changed gets the same room again and the layout settles.
void GameTableView::Impl::fitRoom() {
    if (!tableColumn)
        return;
    std::vector<TableCanvas*> fitting;
    int theirs = 0;
    for (const auto& [id, zone] : zoneLists)
        if (auto* canvas = zone->pair.canvas;
            canvas && canvas->fitsToRoom() && canvas->GetContainingSizer() == tableColumn) {
            fitting.push_back(canvas);
            theirs += canvas->GetMinSize().y;
        }
    if (fitting.empty())
        return;
    const int others = tableColumn->CalcMin().y - theirs;
    const int room = std::max(0, panel->GetClientSize().y - others) / static_cast<int>(fitting.size());
    for (auto* canvas : fitting)
        canvas->setRoom(std::max(room, 1));
}

void GameTableView::Impl::arrange() {
    panelSizer->Clear(false);
    const int gap = self.FromDIP(8);
    // Two columns: the table and the member's own zones with the bar below them take the width
    // that is left; the zones beside the table, the players, the table facts and the controls
    // stand in a column of their own, so the table is not pushed down by them.
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    tableColumn = new wxBoxSizer(wxVERTICAL);
    sideColumn = new wxBoxSizer(wxVERTICAL);
    columns->Add(tableColumn, 1, wxEXPAND);
    columns->Add(sideColumn, 0, wxEXPAND | wxRIGHT, gap);
    panelSizer->Add(columns, 0, wxEXPAND);
    fitColumns();
    // A window goes into the sizer once, whatever the view repeats.
    std::set<const wxWindow*> placed;
    auto zoneCanvas = [&](const std::string& id) -> TableCanvas* {
        const auto found = zoneLists.find(id);
        if (found == zoneLists.end() || !placed.insert(found->second->pair.canvas).second)
            return nullptr;
        return found->second->pair.canvas;
    };
    for (const auto& id : arrangement.main)
        if (auto* canvas = zoneCanvas(id))
            tableColumn->Add(canvas, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    auto buttonRow = [this](const std::vector<std::string>& order,
                            const std::map<std::string, wxButton*>& buttons) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        for (const auto& id : order)
            if (const auto found = buttons.find(id); found != buttons.end())
                row->Add(found->second, 0, wxALIGN_CENTER_VERTICAL | wxALL, self.FromDIP(4));
        return row;
    };
    if (!barOrder.empty())
        tableColumn->Add(buttonRow(barOrder, barButtons), 0, wxALIGN_CENTER_HORIZONTAL | wxTOP,
                         self.FromDIP(12));
    tableColumn->Add(attributionText, 0, wxLEFT | wxRIGHT | wxTOP, gap);
    bool first = true;
    auto sideFlags = [&first] {
        const int flags = first ? 0 : wxTOP;
        first = false;
        return flags;
    };
    for (const auto& id : arrangement.side)
        if (auto* canvas = zoneCanvas(id))
            sideColumn->Add(canvas, 0, wxEXPAND | sideFlags(), gap);
    sideColumn->Add(players.canvas, 0, wxEXPAND | sideFlags(), gap);
    sideColumn->Add(info.canvas, 0, wxEXPAND | wxTOP, gap);
    auto* controls = buttonRow(controlOrder, controlButtons);
    controls->Add(optionsButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, self.FromDIP(4));
    sideColumn->Add(controls, 0, wxTOP | wxBOTTOM, gap);

    // The keyboard follows the layout, each column top to bottom: the table and the member's own
    // zones and the bar, then the zones beside the table, the players, the table facts, the
    // controls and the options.
    std::vector<wxWindow*> order;
    auto zoneWindow = [&](const std::string& id) {
        if (const auto found = zoneLists.find(id); found != zoneLists.end()) {
            wxWindow* window = found->second->pair.list->window();
            if (std::find(order.begin(), order.end(), window) == order.end())
                order.push_back(window);
        }
    };
    for (const auto& id : arrangement.main)
        zoneWindow(id);
    for (const auto& id : barOrder)
        order.push_back(barButtons.at(id));
    for (const auto& id : arrangement.side)
        zoneWindow(id);
    // A zone the plan placed nowhere still takes the keyboard.
    for (const auto* ids : {&inputZones, &otherZones})
        for (const auto& id : *ids)
            zoneWindow(id);
    order.push_back(players.list->window());
    order.push_back(info.list->window());
    for (const auto& id : controlOrder)
        order.push_back(controlButtons.at(id));
    order.push_back(optionsButton);
    for (std::size_t i = 1; i < order.size(); ++i)
        order[i]->MoveAfterInTabOrder(order[i - 1]);
    tabOrder = std::move(order);

    self.Layout();
    relayoutScroll();
}

void GameTableView::Impl::startWhenShown() {
    if (started)
        return;
    if (host.ready && !host.ready())
        return;
    started = true;
    session->start(host.ready ? std::chrono::nanoseconds(kHostedPatience) : std::chrono::nanoseconds(0));
}

void GameTableView::Impl::onTimer() {
    if (!leaving.empty() && ++leavingTicks >= kLeavingTicks)
        leaving.destroy();
    if (ticksStood < kSettleTicks && ++ticksStood == kSettleTicks)
        takeHeldFocus();
    startWhenShown();
    session->tick(shown(), watched());
    speech->tick();
}

bool GameTableView::Impl::shown() const {
    return seams.shown ? seams.shown() : self.IsShownOnScreen();
}

bool GameTableView::Impl::watched() const {
    if (seams.watched)
        return seams.watched();
    if (!self.IsShownOnScreen())
        return false;
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(&self));
    auto* focus = wxWindow::FindFocus();
    return top && top->IsActive() && focus && wxGetTopLevelParent(focus) == top;
}

bool GameTableView::Impl::inside(const wxWindow* window) const {
    for (; window; window = window->GetParent())
        if (window == &self)
            return true;
    return false;
}

void GameTableView::Impl::onUpdate(const games::TableSession::Update& update) {
    // The prompt a render brings tells the member it is their turn: it goes ahead of the round
    // that led to it, which with several bots runs long.
    if (const auto text = render(update.full))
        announce(*text);
    for (const auto& line : update.texts)
        announce(line);
    if (!update.events.empty() && shown()) {
        const auto names =
            games::soundsForUpdate(update.events, session->tableState().sounds,
                                   [this](const std::string& name) { return sounds->holds(name); });
        sounds->play(names);
    }
}

std::optional<std::string> GameTableView::Impl::render(bool full) {
    const auto& state = session->tableState();
    const auto& v = state.view;
    if (full) {
        tableLayout = games::readTableLayout(state.layout);
        if (!state.table.name.empty()) {
            title = fromUtf8(state.table.name);
            if (!host.hosted)
                self.setTitle(title);
            // Named again only when the name changed: a screen reader reads the focused field
            // again at every naming.
            if (title != promptName) {
                promptName = title;
                kit::setAccessibleName(promptField, title);
            }
        }
    }
    wxWindow* focus = wxWindow::FindFocus();
    const bool focusWasInside = inside(focus);

    kit::replaceFieldText(*promptField, fromUtf8(v.prompt.text));
    noticeText->Hide();

    const std::vector<wxWindow*> before = tabOrder;
    Retired retired;
    renderZones(retired);
    renderBar(retired);
    renderControls(retired);

    std::vector<TableRows::Row> seatRows;
    for (const auto& seat : v.seats)
        seatRows.push_back({std::to_string(seat.seat), fromUtf8(seat.label)});
    showRows(players, std::move(seatRows));
    players.canvas->setSeats(v.seats);
    fillPair(players);

    std::vector<TableRows::Row> infoRows;
    for (const auto& item : v.info)
        infoRows.push_back({item.id, fromUtf8(item.label + ": " + item.value)});
    showRows(info, std::move(infoRows));
    info.canvas->setItems(v.info);
    fillPair(info);

    // A pair that goes out of sight is hidden once the focus has left it.
    auto showPair = [&retired](TablePair& pair, bool show) {
        pair.canvas->Show(show);
        if (show)
            pair.list->window()->Show();
        else if (pair.list->window()->IsShown())
            retired.hidden.push_back(pair.list->window());
    };
    showPair(players, !v.seats.empty());
    showPair(info, !v.info.empty());

    if (const wxString attribution = fromUtf8(ampersandsDoubled(v.attribution));
        attributionText->GetLabel() != attribution)
        attributionText->SetLabel(attribution);
    attributionText->Show(!v.attribution.empty());

    arrange();

    const bool keyChanged = v.prompt.focus && v.prompt.key != lastPromptKey;
    lastPromptKey = v.prompt.key;
    const bool offers = games::offersMove(v);
    if (host.onWaiting)
        host.onWaiting(offers && !session->isOver(), v.prompt.key);

    // The focus moves on before what held it goes.
    const bool lost = retired.holds(focus);
    if (shown() && focusWasInside && (lost || !inside(wxWindow::FindFocus())))
        focusNext(focus, before, retired)->SetFocus();
    retired.park(parking);
    if (!retired.empty()) {
        retired.handOver(leaving);
        leavingTicks = 0;
    }

    if (full) {
        opened = true;
        if (holdFocusOnOpen())
            return std::nullopt;
        enableFirstControls(true);
        // The focus the page was asked for while opening comes now, with the prompt in place; a
        // screen reader reads the prompt as it arrives, and the program leaves it to it.
        if (takeFocusOnOpen() && kit::focusPresents(*app.announcer, promptField, v.prompt.text))
            return std::nullopt;
        if (wxWindow::FindFocus() == promptField)
            return v.prompt.text;
        return std::nullopt;
    }
    if (keyChanged && offers)
        return v.prompt.text;
    return std::nullopt;
}

void GameTableView::Impl::showRows(TablePair& pair, std::vector<TableRows::Row> next) {
    const RowChange change = compareRows(pair.rows.rows, next);
    pair.rows.rows = std::move(next);
    // A whole refresh resets the control, and a screen reader then reads its focused row again;
    // an update that leaves a row as it was must not make it speak.
    if (change.whole)
        pair.list->refresh(true);
    else if (!change.texts.empty())
        pair.list->rowsChanged(change.texts);
}

void GameTableView::Impl::fillPair(TablePair& pair) {
    if (!pair.list->selection() && pair.rows.count() > 0)
        pair.list->select(0);
    pair.canvas->setCurrent(pair.list->selection(), wxWindow::FindFocus() == pair.list->window());
}

void GameTableView::Impl::renderZones(Retired& retired) {
    const auto& v = view();
    const auto input = games::pieceActions(v);
    std::map<std::string, bool> choosing;
    for (const auto& [id, entry] : input)
        choosing[id] = true;
    arrangement = games::planZones(v, tableLayout, choosing);

    inputZones.clear();
    otherZones.clear();
    std::set<std::string> seen;
    for (const auto& zone : v.zones) {
        // Lists, canvases and the sizer are keyed by zone id: a second zone of the same id would
        // fill the first one's list again and put its canvas into the sizer twice.
        if (!seen.insert(zone.id).second) {
            if (duplicateZonesLogged.insert(zone.id).second)
                spdlog::warn("game: table {} sends two zones with the id \"{}\"; only the first is shown",
                             tableId, zone.id);
            continue;
        }
        const auto entry = input.find(zone.id);
        (entry != input.end() ? inputZones : otherZones).push_back(zone.id);
        auto& slot = zoneLists[zone.id];
        if (!slot) {
            slot = std::make_unique<ZoneList>();
            slot->zoneId = zone.id;
            slot->name = fromUtf8(zone.label);
            slot->pair.list = makeList(panel, slot->pair.rows, "Piece", slot->name);
            slot->pair.canvas = new TableCanvas(panel, TableCanvas::Kind::Zone);
            overlay(slot->pair);
            bindZone(*slot);
        } else if (const wxString name = fromUtf8(zone.label); name != slot->name) {
            slot->name = name;
            kit::setAccessibleName(slot->pair.list->window(), name);
        }
        fillZone(*slot, zone, entry != input.end() ? &entry->second : nullptr);
    }

    for (auto it = zoneLists.begin(); it != zoneLists.end();) {
        if (lookupZone(it->first)) {
            ++it;
            continue;
        }
        chosen.erase(it->first);
        retired.zones.push_back(std::move(it->second));
        it = zoneLists.erase(it);
    }
}

void GameTableView::Impl::fillZone(ZoneList& zone, const games::Zone& data, const games::ZoneInput* input) {
    auto& ids = chosen[data.id];
    if (!input || input->mode != games::ZoneInput::Mode::SelectPieces) {
        ids.clear();
    } else {
        std::erase_if(ids, [&data](const std::string& id) {
            return std::none_of(data.pieces.begin(), data.pieces.end(),
                                [&id](const games::Piece& p) { return p.id == id && p.selectable; });
        });
    }

    std::vector<TableRows::Row> rows;
    for (const auto& piece : data.pieces) {
        std::string text = piece.label;
        if (input) {
            if (piece.isChosen(ids))
                text += ", chosen";
            if (!piece.selectable)
                text += ", unavailable";
        }
        rows.push_back({piece.id, fromUtf8(text)});
    }
    if (data.pieces.empty())
        rows.push_back({std::string(), "Nothing here"});
    showRows(zone.pair, std::move(rows));
    if (!zone.pair.list->selection() && zone.pair.rows.count() > 0)
        zone.pair.list->select(0);

    ZoneScene scene;
    scene.zone = data;
    if (const auto found = arrangement.layouts.find(data.id); found != arrangement.layouts.end())
        scene.layout = found->second;
    scene.table = tableLayout;
    scene.choosing = input != nullptr;
    scene.chosen = ids;
    for (const auto& seat : view().seats)
        scene.seatNames[seat.seat] = seat.name;
    const auto& stack = arrangement.main;
    if (std::find(stack.begin(), stack.end(), data.id) != stack.end()) {
        scene.strip.surface = static_cast<int>(tableLayout.surface);
        scene.strip.inStrip = true;
        scene.strip.first = stack.front() == data.id;
        scene.strip.last = stack.back() == data.id;
        scene.strip.mineStart = arrangement.firstMine == data.id;
    }
    zone.pair.canvas->setZone(std::move(scene));
    zone.pair.canvas->setCurrent(zone.pair.list->selection(),
                                 wxWindow::FindFocus() == zone.pair.list->window());
}

void GameTableView::Impl::syncButtons(const std::vector<const games::Action*>& actions,
                                      std::map<std::string, wxButton*>& buttons,
                                      std::vector<std::string>& order, Retired& retired,
                                      const std::function<void(wxButton&, const games::Action&)>& style) {
    // One button an id: the first action that has it.
    order.clear();
    std::vector<const games::Action*> shown;
    for (const auto* action : actions)
        if (std::find(order.begin(), order.end(), action->id) == order.end()) {
            order.push_back(action->id);
            shown.push_back(action);
        }
    const auto offered = [&order](const std::string& id) {
        return std::find(order.begin(), order.end(), id) != order.end();
    };
    // The focused button of an action that went stays for the first new one, relabelled, so the
    // focus stays where it was and a screen reader reads the new label.
    wxButton* spare = nullptr;
    for (auto it = buttons.begin(); it != buttons.end();) {
        if (offered(it->first)) {
            ++it;
            continue;
        }
        if (it->second == wxWindow::FindFocus() && !spare)
            spare = it->second;
        else
            retired.buttons.push_back(it->second);
        it = buttons.erase(it);
    }
    for (const auto* action : shown) {
        auto*& button = buttons[action->id];
        if (!button) {
            if (spare)
                button = std::exchange(spare, nullptr);
            else {
                button = new wxButton(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                      wxDefaultValidator, "button");
                button->Bind(wxEVT_BUTTON, [this, &buttons, button](wxCommandEvent&) {
                    for (const auto& [id, held] : buttons)
                        if (held == button) {
                            activate(id);
                            return;
                        }
                });
            }
        }
        // Each is set only when it changed: a screen reader reads the focused button's new name or
        // description again every time one is set.
        if (const wxString label = fromUtf8(ampersandsDoubled(action->label)); button->GetLabel() != label)
            button->SetLabel(label);
        if (const wxString hint = fromUtf8(action->hint); button->GetToolTipText() != hint) {
            if (hint.empty())
                button->UnsetToolTip();
            else
                button->SetToolTip(hint);
        }
        style(*button, *action);
    }
    if (spare)
        retired.buttons.push_back(spare);
}

void GameTableView::Impl::renderBar(Retired& retired) {
    const auto bar = games::barActions(view());
    syncButtons(bar, barButtons, barOrder, retired,
                [this, &bar](wxButton& button, const games::Action& action) {
                    wxFont font = self.GetFont();
                    if (games::isPrimaryAction(action, bar))
                        font.MakeBold();
                    if (button.GetFont() != font)
                        button.SetFont(font);
                });
}

void GameTableView::Impl::renderControls(Retired& retired) {
    std::vector<const games::Action*> aside;
    for (const auto& action : view().aside)
        aside.push_back(&action);
    syncButtons(aside, controlButtons, controlOrder, retired, [](wxButton&, const games::Action&) {});
}

const games::Zone* GameTableView::Impl::lookupZone(const std::string& id) const {
    for (const auto& zone : view().zones)
        if (zone.id == id)
            return &zone;
    return nullptr;
}

ZoneList* GameTableView::Impl::zoneOf(const wxWindow* window) const {
    for (const auto& [id, zone] : zoneLists)
        if (zone->pair.list->window() == window)
            return zone.get();
    return nullptr;
}

wxWindow* GameTableView::Impl::focusNext(const wxWindow* old, const std::vector<wxWindow*>& before,
                                         const Retired& retired) {
    const auto input = games::pieceActions(view());
    auto firstTakable = [this](const std::string& zoneId) -> std::optional<std::size_t> {
        if (const games::Zone* zone = lookupZone(zoneId))
            for (std::size_t row = 0; row < zone->pieces.size(); ++row)
                if (zone->pieces[row].selectable)
                    return row;
        return std::nullopt;
    };
    // A zone that takes a piece now, the one holding a piece to take first, on that piece (the
    // cell the die names, a card that can be played) unless its row already holds one.
    ZoneList* inputZone = nullptr;
    std::optional<std::size_t> takable;
    for (auto* window : tabOrder) {
        ZoneList* zone = zoneOf(window);
        if (!zone || !input.count(zone->zoneId))
            continue;
        if (const auto row = firstTakable(zone->zoneId)) {
            inputZone = zone;
            takable = row;
            break;
        }
        if (!inputZone)
            inputZone = zone;
    }
    if (inputZone) {
        auto& pair = inputZone->pair;
        const games::Zone* data = lookupZone(inputZone->zoneId);
        const auto selected = pair.list->selection();
        if (takable &&
            (!selected || *selected >= data->pieces.size() || !data->pieces[*selected].selectable)) {
            pair.list->select(*takable);
            pair.canvas->setCurrent(*takable, false);
        }
        return pair.list->window();
    }
    // Else the zone next to what went, looking back first (the member's own hand before the suits
    // they called), else the first zone.
    auto liveZone = [this, &retired](wxWindow* window) {
        return zoneOf(window) && window->IsShown() && !retired.holds(window);
    };
    if (const auto here = std::find(before.begin(), before.end(), old); here != before.end()) {
        for (auto it = std::make_reverse_iterator(here); it != before.rend(); ++it)
            if (liveZone(*it))
                return *it;
        for (auto it = std::next(here); it != before.end(); ++it)
            if (liveZone(*it))
                return *it;
    }
    for (auto* window : tabOrder)
        if (liveZone(window))
            return window;
    if (!barOrder.empty())
        return barButtons.at(barOrder.front());
    return promptField;
}

void GameTableView::Impl::onRefused(const std::string& message) {
    sounds->play({games::refusedSound(session->tableState().sounds)});
    const wxColour colour = refusalColour();
    noticeText->SetForegroundColour(colour.IsOk() ? colour : wxNullColour);
    noticeText->SetLabel(fromUtf8(ampersandsDoubled(message)));
    noticeText->Show();
    self.Layout();
    announce(message);
}

void GameTableView::Impl::onOpenFailed(const std::string& message) {
    opened = true;
    kit::replaceFieldText(*promptField, fromUtf8(message));
    enableFirstControls(true);
    if (takeFocusOnOpen() && kit::focusPresents(*app.announcer, promptField, message))
        return;
    app.announcer->speak(message, a11y::kInterrupt);
}

bool GameTableView::Impl::takeFocusOnOpen() {
    return std::exchange(focusOnOpen, false) && shown() && !inside(wxWindow::FindFocus());
}

void GameTableView::Impl::enableFirstControls(bool enable) {
    promptField->Enable(enable);
    optionsButton->Enable(enable);
}

bool GameTableView::Impl::holdFocusOnOpen() {
    if (!focusOnOpen || ticksStood >= kSettleTicks)
        return false;
    focusHeld = true;
    return true;
}

void GameTableView::Impl::takeHeldFocus() {
    if (!std::exchange(focusHeld, false))
        return;
    enableFirstControls(true);
    // What the prompt says now: an update may have come meanwhile.
    const std::string text = promptField->GetValue().utf8_string();
    if (takeFocusOnOpen() && kit::focusPresents(*app.announcer, promptField, text))
        return;
    if (wxWindow::FindFocus() == promptField)
        announce(text);
}

void GameTableView::Impl::announce(const std::string& text) {
    speech->announce(text);
}

GameTableView::GameTableView(wxWindow* parent, app::AppContext& app, std::string tableId, wxString title)
    : GameTableView(parent, app, std::move(tableId), std::move(title), Host{}, Seams{}) {}

GameTableView::GameTableView(wxWindow* parent, app::AppContext& app, std::string tableId, wxString title,
                             Host host)
    : GameTableView(parent, app, std::move(tableId), std::move(title), std::move(host), Seams{}) {}

GameTableView::GameTableView(wxWindow* parent, app::AppContext& app, std::string tableId, wxString title,
                             Host host, Seams seams)
    : kit::ViewPanel(parent),
      m(std::make_unique<Impl>(*this, app, std::move(tableId), title, std::move(host), std::move(seams))) {
    if (!m->host.hosted)
        setTitle(title);
}

// The token and the connections go first, then the timers, so no answer, signal or flush
// reaches a view that is being taken apart; the sounds go before the session.
GameTableView::~GameTableView() {
    m->life.reset();
    m->token.cancel();
    m->openFailedConnection.disconnect();
    m->refusedConnection.disconnect();
    m->updatesConnection.disconnect();
    m->tickTimer.reset();
    m->speech.reset();
    m.reset();
}

void GameTableView::dispose() {
    if (m->modalDepth == 0) {
        Destroy();
        return;
    }
    m->retireWhenFree = true;
    Hide();
}

void GameTableView::initUi() {
    m->build();
}

wxWindow* GameTableView::focusTarget() {
    // A table on a page of its own opens a moment after the page: the prompt takes the focus once
    // it holds what the table says. Taken while it still read "Opening the table…", a screen reader
    // might read either text, as the prompt is replaced without a word to it.
    if (m->promptField && !m->host.hosted && !m->opened) {
        m->focusOnOpen = true;
        return nullptr;
    }
    return m->promptField ? m->promptField : kit::ViewPanel::focusTarget();
}

void GameTableView::reload() {
    if (m->started)
        m->session->refresh();
}

const std::string& GameTableView::tableId() const {
    return m->tableId;
}

bool GameTableView::isWatched() const {
    return m->watched();
}

const games::TableSession& GameTableView::session() const {
    return *m->session;
}

std::optional<std::string> GameTableView::render(bool full) {
    return m->render(full);
}

wxTextCtrl* GameTableView::promptField() const {
    return m->promptField;
}

wxStaticText* GameTableView::noticeText() const {
    return m->noticeText;
}

wxButton* GameTableView::optionsButton() const {
    return m->optionsButton;
}

kit::VirtualList* GameTableView::zoneList(const std::string& zoneId) const {
    const auto found = m->zoneLists.find(zoneId);
    return found == m->zoneLists.end() ? nullptr : found->second->pair.list.get();
}

kit::VirtualList* GameTableView::playersList() const {
    return m->players.list.get();
}

kit::VirtualList* GameTableView::infoList() const {
    return m->info.list.get();
}

std::vector<wxButton*> GameTableView::actionButtons() const {
    std::vector<wxButton*> out;
    for (const auto& id : m->barOrder)
        out.push_back(m->barButtons.at(id));
    for (const auto& id : m->controlOrder)
        out.push_back(m->controlButtons.at(id));
    return out;
}

void openGameTable(app::AppContext& app, const std::string& tableId, const wxString& title) {
    if (tableId.empty() || !app.stack)
        return;
    kit::openPage(*app.stack, kit::pageKey("game-table", tableId),
                  [&] { return new GameTableView(app.stack, app, tableId, title); });
}

} // namespace sonvela::ui
