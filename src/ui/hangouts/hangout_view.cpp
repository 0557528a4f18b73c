#include "ui/hangouts/hangout_view.h"

#include "a11y/announcer.h"
#include "context/app_context.h"
#include "games/venue_table.h"
#include "hangout/session/hangout_session.h"
#include "kit/notebook_pages.h"
#include "kit/text_helpers.h"
#include "ui/games/game_table_view.h"
#include "ui/hangouts/hangout_room_view.h"
#include "ui/navigation.h"

#include <wx/notebook.h>

#include <wx/sizer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <chrono>

namespace sonvela::ui {

namespace {

bool isOpenTable(const games::TableSummary& table) {
    return table.status == "lobby" || table.status == "active";
}

// About four seconds of the page's one-second timer.
constexpr int kPeopleWaitTicks = 4;

bool contains(const wxWindow* outer, const wxWindow* inner) {
    for (; inner; inner = inner->GetParent())
        if (inner == outer)
            return true;
    return false;
}

} // namespace

HangoutView::HangoutView(wxWindow* parent, app::AppContext& context, hangout::HangoutSession& session)
    : kit::ViewPanel(parent), m_context(context), m_session(session) {
    setTitle(kit::fromUtf8(session.title()));
}

HangoutView::~HangoutView() {
    m_token.cancel();
    m_tablesConnection.disconnect();
    m_timer.reset();
    m_venueTable.reset();
}

void HangoutView::initUi() {
    // The room sits in a notebook from the start: moving a built room into a new notebook leaves
    // GTK with a page it will not select, and the Table page would come forward by itself.
    m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    kit::sizePagesWithNotebook(m_notebook);
    m_room = new HangoutRoomView(m_notebook, m_context, m_session);
    m_room->onPeopleCame = [this] { focusPeopleAsAsked(); };
    m_room->init();
    // wxGTK hands the focus to a page it selects; the room takes it when its people are in.
    wxWindow* focused = wxWindow::FindFocus();
    m_notebook->AddPage(m_room, "Room", true);
    if (focused && wxWindow::FindFocus() != focused)
        focused->SetFocus();
    m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
        e.Skip();
        if (e.GetEventObject() == m_notebook)
            tablePageLabel();
    });
    layout.root->Add(m_notebook, 1, wxEXPAND);
    m_venueTable = std::make_unique<games::VenueTable>(*m_context.api, *m_context.realtime,
                                                       games::VenueTable::Place{m_session.hangoutId(), 0});
    m_tablesConnection = m_venueTable->changed.connect([this] { announceTable(); });
    m_venueTable->start();
    auto timers = hangoutRoomSeams().timers ? hangoutRoomSeams().timers : toolkitTimers();
    m_timer = timers(*this, [this] {
        m_venueTable->poll();
        // A room whose people are slow to come takes the focus all the same, saying it is loading.
        if (m_focusWanted && ++m_focusWaitTicks >= kPeopleWaitTicks)
            focusPeopleAsAsked();
    });
    m_timer->start(std::chrono::milliseconds(1000), false);
}

wxWindow* HangoutView::focusTarget() {
    if (tableShown())
        return m_tableView->focusTarget();
    // Taken while empty, the People list would read as an empty room, and a moment later its first
    // row bare, without the list around it: it takes the focus once its people have come.
    if (m_room && !m_room->hasPeople() && m_session.state() != hangout::HangoutState::Idle &&
        m_focusWaitTicks < kPeopleWaitTicks) {
        m_focusWanted = true;
        return nullptr;
    }
    return m_room ? m_room->focusTarget() : kit::ViewPanel::focusTarget();
}

void HangoutView::focusPeopleAsAsked() {
    if (!m_focusWanted)
        return;
    m_focusWanted = false;
    m_focusWaitTicks = kPeopleWaitTicks;
    // Unless the member has gone on meanwhile: another control, tab or window. A focus still on a
    // control no longer shown (the list the member joined from, parked as it left) is nobody's.
    wxWindow* focus = wxWindow::FindFocus();
    const bool elsewhere =
        focus && focus->IsShownOnScreen() && !contains(focus, this) && focus != wxGetTopLevelParent(this);
    if (!IsShownOnScreen() || tableShown() || elsewhere)
        return;
    if (auto* target = m_room->focusTarget())
        target->SetFocus();
}

bool HangoutView::tableShown() const {
    return m_tableView && m_notebook->GetSelection() == 1;
}

wxString HangoutView::tablePageText() const {
    return m_tableView ? m_notebook->GetPageText(1) : wxString();
}

void HangoutView::announceTable() {
    const bool seenBefore = m_tablesSeen;
    m_tablesSeen = true;
    const auto& table = m_venueTable->table();
    if (!table || table->status == "cancelled") {
        if (m_tableView)
            removeTable();
        return;
    }
    if (table->publicId == m_tableId)
        return;
    const auto summary = *table;
    if (m_tableView)
        removeTable();
    addTable(summary);
    if (!m_pendingTableId.empty() && m_pendingTableId == summary.publicId) {
        m_pendingTableId.clear();
        showTable();
        return;
    }
    const std::string me = m_session.selfId();
    if (isOpenTable(summary) && summary.creatorId != me && m_context.announcer) {
        const std::string text =
            seenBefore ? summary.creatorName + " opened a " + summary.name + " table. It's on the Table tab."
                       : "This hangout has a " + summary.name + " table. It's on the Table tab.";
        m_context.announcer->speak(text, a11y::kQueue);
    }
}

void HangoutView::addTable(const games::TableSummary& table) {
    m_tableId = table.publicId;
    GameTableView::Host host;
    host.hosted = true;
    host.mayModerate = [session = &m_session] { return session->isModerator(); };
    host.onWaiting = [this](bool waiting, const std::string& key) { onTableWaiting(waiting, key); };
    host.onEnded = [this](const std::string& id) { m_venueTable->markEnded(id); };
    host.ready = [session = &m_session] { return session->state() == hangout::HangoutState::Connected; };
    m_tableView = new GameTableView(m_notebook, m_context, table.publicId, kit::fromUtf8(table.name), host);
    // The page goes into the notebook before it is built: until then wxGTK keeps it as a plain child
    // of the shown notebook, where its controls are realised, and taking it out again to make it a
    // page leaves its text's scroll indicator listening without a window (one GTK critical for each
    // of its scrolls).
    m_notebook->AddPage(m_tableView, "Table", false);
    m_tableView->init();
    Layout();
}

void HangoutView::removeTable() {
    const bool focusInTable = m_tableView && contains(m_tableView, wxWindow::FindFocus());
    if (focusInTable)
        if (auto* target = m_room->focusTarget())
            target->SetFocus();
    m_notebook->ChangeSelection(0);
    // The table may be asking its member something or showing a menu right now; it goes once
    // that has closed, never under its own feet.
    auto* table = m_tableView;
    m_notebook->RemovePage(1);
    table->dispose();
    m_tableView = nullptr;
    m_tableId.clear();
    m_waiting = false;
    Layout();
}

void HangoutView::tablePageLabel() {
    if (!m_tableView || m_notebook->GetPageCount() < 2)
        return;
    const wxString label = m_waiting && m_notebook->GetSelection() != 1 ? "Table, waiting for you" : "Table";
    if (m_notebook->GetPageText(1) != label)
        m_notebook->SetPageText(1, label);
}

void HangoutView::onTableWaiting(bool waiting, const std::string& key) {
    m_waiting = waiting;
    if (waiting && key != m_waitingKey) {
        m_waitingKey = key;
        auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this));
        if (!tableShown() && top && top->IsActive() && m_context.announcer) {
            const auto& table = m_venueTable->table();
            m_context.announcer->speak(
                table ? table->name + " is waiting for you." : "The game is waiting for you.", a11y::kQueue);
        }
    }
    tablePageLabel();
}

void HangoutView::showTable() {
    if (!m_tableView) {
        if (m_context.announcer)
            m_context.announcer->speak(
                "This hangout has no game table. Its owner or an admin can start one: Hangout, Start a game.",
                a11y::kQueue);
        return;
    }
    m_notebook->SetSelection(1);
    wxWeakRef<GameTableView> table(m_tableView);
    CallAfter([table] {
        if (table && table->IsShownOnScreen())
            if (auto* target = table->focusTarget())
                target->SetFocus();
    });
}

void HangoutView::focusRoom() {
    // The focus moves first: left on the hidden table, GTK would bring the table's page back.
    if (IsShownOnScreen())
        if (auto* target = m_room->focusTarget())
            target->SetFocus();
    if (m_tableView)
        m_notebook->SetSelection(0);
}

void HangoutView::startGame() {
    if (!m_session.canManageRoles()) {
        if (m_context.announcer)
            m_context.announcer->speak("Only the hangout's owner or an admin can start a game.",
                                       a11y::kQueue);
        return;
    }
    if (const auto& table = m_venueTable->table(); table && isOpenTable(*table)) {
        if (m_context.announcer)
            m_context.announcer->speak("This hangout already has a " + table->name + " table.", a11y::kQueue);
        showTable();
        return;
    }
    std::weak_ptr<const bool> alive = m_alive;
    startVenueGame(this, m_context, games::VenueTable::Place{m_session.hangoutId(), 0}, false, m_token,
                   [this, alive](const std::string& tableId, const std::string&) {
                       if (alive.expired())
                           return;
                       m_pendingTableId = tableId;
                       m_venueTable->refresh();
                   });
}

} // namespace sonvela::ui
