/*
 * Runs searches over voxlets, people and bubbles, with one list per kind sharing a query box, a
 * scope choice and a status line. A new search stores the query and scope, empties all the lists
 * and sends a request; each answer fills its source and ends in onResults, which updates status,
 * selection, speech and focus. Selecting the last loaded row asks for the next page through the
 * same search method. The stored scope, the total and the loading flag decide whether that
 * happens, so they must change together with the rows.
 */
#include "ui/search/search_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"
#include "kit/view_stack.h"
#include "playback/playback_controller.h"
#include "sdk/models/search.h"
#include "sdk/requests/search_requests.h"
#include "text/voxlet_text.h"
#include "ui/bubbles/bubble_rules.h"
#include "ui/navigation.h"
#include "ui/voxlet_menu.h"
#include "ui/voxlets/voxlet_actions.h"

#include <fmt/format.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace sonvela::ui {

namespace {

/// A new search makes every answer of the one before it stale, next pages included.
enum SearchViewReply { SearchReply };

// The page size sent with all three kinds of search. The offset comes from the rows actually held,
// not from a page number.
constexpr std::int64_t kSearchPage = 25;

// Singular and plural for the status line. Any scope other than people or bubbles counts as
// voxlets, the same fallback listFor and rowsOf use.
std::pair<const char*, const char*> nounsOf(int scope) {
    if (scope == SearchView::People)
        return {"person", "people"};
    if (scope == SearchView::Bubbles)
        return {"bubble", "bubbles"};
    return {"voxlet", "voxlets"};
}

} // namespace

// Only the title is set here. The controls are built in initUi and their pointers stay null until
// then, which is why focusTarget, chosenScope and setStatus check before using them.
SearchView::SearchView(wxWindow* parent, app::AppContext& context)
    : kit::ViewPanel(parent), m_context(context), m_voxletSource(context) {
    setTitle("Search");
}

SearchView::~SearchView() = default;

void SearchView::initUi() {
    // Not "Search" as well: the button beside it is, and a screen reader must tell the two apart.
    m_queryBox = addTextbox(
        {.caption = "Search for", .onEnter = [this] { search(false); }, .section = "query", .proportion = 1});
    m_queryBox->SetName("query");
    m_scopeChoice =
        addChoice({.caption = "Look for",
                   .items = {"Voxlets", "People", "Bubbles"},
                   .selection = 0,
                   .onChange =
                       [this](int) {
                           // The list is swapped first, whatever the box holds. With an empty box
                           // nothing more happens, so moving through the choice doesn't trigger
                           // the prompt to type something.
                           showScope();
                           if (!format::trim(std::string(m_queryBox->GetValue().utf8_str())).empty())
                               search(false);
                       },
                   .section = "query",
                   .proportion = 0});
    m_scopeChoice->SetName("scope");
    auto* go = addButton({.label = "Search", .onClick = [this] { search(false); }, .section = "query"});
    go->SetName("go");

    m_voxletList = addList({.caption = "Voxlets found",
                            .source = &m_voxletSource,
                            .columns = VoxletListSource::columns(),
                            .header = false,
                            .backend = kit::kDefaultBackend,
                            .section = "main",
                            .proportion = 1});
    m_voxletList->window()->SetName("voxlets");
    m_voxletList->onSelect = [this](std::size_t row) { nextPageAt(*m_voxletList, row); };
    m_voxletList->onActivate = [this](std::size_t row) {
        // The row is checked against the source because the list reports a bare index, which would
        // read past the end if the rows had shrunk meanwhile.
        if (row < m_voxletSource.count())
            openVoxlet(m_context, m_voxletSource.at(row));
    };
    m_voxletList->onContextMenu = [this](std::optional<std::size_t>) { showVoxletMenu(); };
    m_voxletList->onKey = [this](wxKeyEvent& event) { return onVoxletKey(event); };

    m_peopleSource.avatars = m_context.avatars;
    m_peopleList = addList({.caption = "People found",
                            .source = &m_peopleSource,
                            .columns = peopleListColumns(),
                            .header = false,
                            .backend = kit::kDefaultBackend,
                            .section = "main",
                            .proportion = 1});
    m_peopleList->window()->SetName("people");
    m_peopleList->onSelect = [this](std::size_t row) { nextPageAt(*m_peopleList, row); };
    m_peopleList->onActivate = [this](std::size_t row) {
        if (row < m_peopleSource.count())
            openProfile(m_context, m_peopleSource.items[row].id);
    };

    m_bubbleList = addList({.caption = "Bubbles found",
                            .source = &m_bubbleSource,
                            .columns = bubbleListColumns(),
                            .header = false,
                            .backend = kit::kDefaultBackend,
                            .section = "main",
                            .proportion = 1});
    m_bubbleList->window()->SetName("bubbles");
    m_bubbleList->onSelect = [this](std::size_t row) { nextPageAt(*m_bubbleList, row); };
    m_bubbleList->onActivate = [this](std::size_t row) {
        if (row < m_bubbleSource.count())
            openBubble(m_context, m_bubbleSource.items[row].public_id);
    };

    m_status = addStatus({.text = "Type what to look for and press Enter.", .section = "main"});

    // Connected after the lists are built, since the handler uses the voxlet list without a null
    // check.
    if (m_context.playback)
        m_playbackConnection = m_context.playback->changed.connect([this] { m_voxletList->refresh(true); });
    // Comes last because it needs all three lists: it hides the two that aren't chosen and lays
    // out the page again.
    showScope();
}

wxWindow* SearchView::focusTarget() {
    return m_queryBox ? m_queryBox : kit::ViewPanel::focusTarget();
}

// wxChoice reports -1 when nothing is selected; that becomes 0, the voxlets, so callers always get
// a usable scope.
int SearchView::chosenScope() const {
    const int s = m_scopeChoice ? m_scopeChoice->GetSelection() : 0;
    return s < 0 ? 0 : s;
}

kit::VirtualList* SearchView::listFor(int scope) const {
    return scope == People ? m_peopleList : scope == Bubbles ? m_bubbleList : m_voxletList;
}

std::size_t SearchView::rowsOf(int scope) const {
    return scope == People    ? m_peopleSource.count()
           : scope == Bubbles ? m_bubbleSource.count()
                              : m_voxletSource.count();
}

void SearchView::setStatus(const wxString& text) {
    if (m_status)
        m_status->SetLabelText(text);
}

void SearchView::showScope() {
    const int s = chosenScope();
    for (int scope : {Voxlets, People, Bubbles}) {
        auto* window = listFor(scope)->window();
        window->Show(scope == s);
        // The caption is a window of its own and has to be hidden with its list, or the labels of
        // hidden lists would stay on the page.
        if (auto* caption = captionOf(window))
            caption->Show(scope == s);
    }
    layout.relayout();
}

// With `more` false this starts a new search from the controls; with `more` true it fetches the
// page after the rows already held. An empty or blank query stops a new search before anything
// changes, so earlier results stay.
void SearchView::search(bool more) {
    if (!more) {
        const std::string q = format::trim(std::string(m_queryBox->GetValue().utf8_str()));
        if (q.empty()) {
            setStatus("Type what to look for first");
            kit::speak(m_context, "Type what to look for first", a11y::kQueue);
            return;
        }
        // Query and scope are frozen here. Later pages and onResults read these copies, so editing
        // the box doesn't mix two searches in one list.
        m_query = q;
        m_scope = chosenScope();
        // All three sources are emptied, not only the searched one, so switching the choice can't
        // bring up rows that belong to an earlier query.
        m_voxletSource.items.clear();
        m_peopleSource.items.clear();
        m_bubbleSource.items.clear();
        m_voxletList->refresh(false);
        m_peopleList->refresh(false);
        m_bubbleList->refresh(false);
    }
    // A next page continues the stored query and scope, never what the box and the choice hold now.
    m_loading = true;
    setStatus(kit::fromUtf8(more ? "Loading more…" : "Searching…"));
    // A new search has just emptied its rows and starts at 0; with 25 rows held, the next page
    // starts at 25.
    const auto offset = static_cast<std::int64_t>(rowsOf(m_scope));
    if (m_scope == People) {
        sdk::SearchProfilesParams params{m_query, kSearchPage, offset};
        m_context.api->call<sdk::models::SearchProfilesResponse>(
            sdk::searchProfilesRequest(params), replies().token(),
            replies().latest(SearchReply, [this, more](Result<sdk::models::SearchProfilesResponse> reply) {
                // The error converts to a failed result, so failures and successes both end in
                // onResults, where the loading flag is cleared.
                if (!reply.ok())
                    return onResults(more, reply.error(), m_peopleSource.count());
                const auto& page = reply.value().data;
                // Rows are added before onResults is called, because the count passed to it must
                // include the new page.
                appendNewPeople(m_peopleSource.items, page.items);
                onResults(more, page.pagination.total_hits, m_peopleSource.count());
            }));
        return;
    }
    if (m_scope == Bubbles) {
        sdk::SearchBubblesParams params{m_query, kSearchPage, offset, std::nullopt};
        m_context.api->call<sdk::models::SearchBubblesResponse>(
            sdk::searchBubblesRequest(params), replies().token(),
            replies().latest(SearchReply, [this, more](Result<sdk::models::SearchBubblesResponse> reply) {
                if (!reply.ok())
                    return onResults(more, reply.error(), m_bubbleSource.count());
                const auto& page = reply.value().data;
                takeBubblePage(m_bubbleSource.items, page.items, false);
                onResults(more, page.pagination.total_hits, m_bubbleSource.count());
            }));
        return;
    }
    sdk::SearchVoxletsParams params{m_query, kSearchPage, offset, std::nullopt, std::nullopt};
    m_context.api->call<sdk::models::SearchVoxletsResponse>(
        sdk::searchVoxletsRequest(params), replies().token(),
        replies().latest(SearchReply, [this, more](Result<sdk::models::SearchVoxletsResponse> reply) {
            if (!reply.ok())
                return onResults(more, reply.error(), m_voxletSource.count());
            const auto& page = reply.value().data;
            m_voxletSource.append(page.items);
            onResults(more, page.pagination.total_hits, m_voxletSource.count());
        }));
}

// The common end of all three searches: `total` is the server's hit count or the error, `rows` the
// number now held for the searched kind.
void SearchView::onResults(bool more, Result<std::int64_t> total, std::size_t rows) {
    // Cleared before the error check. After a failed next page the loaded rows and the total stay
    // as they were, so selecting the last row again retries it.
    m_loading = false;
    if (!total.ok()) {
        const std::string text = "Search failed: " + total.error().message;
        setStatus(kit::fromUtf8(text));
        kit::speak(m_context, text, a11y::kInterrupt);
        return;
    }
    m_total = total.value();
    auto* list = listFor(m_scope);
    list->refresh(true);
    // Only an empty selection moves to the first row; a next page leaves the member where they
    // were.
    if (!list->selection() && rows > 0)
        list->select(0);
    const auto [one, many] = nounsOf(m_scope);
    setStatus(rows > 0
                  ? kit::fromUtf8(format::countOfTotal(static_cast<std::int64_t>(rows), m_total, one, many))
                  : wxString("No results"));
    // A next page changes only the list and the status line. Speaking or moving the focus here
    // would interrupt someone reading through the rows.
    if (more)
        return;
    if (rows == 0) {
        kit::speak(m_context, "No results", a11y::kQueue);
        return;
    }
    // Speaks the hits on the server, not the rows loaded: with 25 of 60 loaded it says "60
    // results", and for a single hit "1 result".
    kit::speak(m_context, fmt::format("{} {}", m_total, m_total == 1 ? "result" : "results"), a11y::kQueue);
    // A search started by changing the choice leaves the focus on the choice.
    if (wxWindow::FindFocus() != m_scopeChoice)
        list->focus();
}

void SearchView::nextPageAt(kit::VirtualList& list, std::size_t row) {
    // The visible list can differ from the searched one, when the choice changed while the box was
    // empty. Such a list must not page the stored search.
    if (listFor(m_scope) != &list)
        return;
    const std::size_t n = rowsOf(m_scope);
    // With 25 rows of 60, row 24 loads more and row 23 doesn't; at 60 rows it stops. The loading
    // flag keeps repeated selections from requesting the same page twice.
    if (row + 1 >= n && static_cast<std::int64_t>(n) < m_total && !m_loading)
        search(true);
}

// Returns true when the key was used here. The transcript keys are tried first, then Space without
// modifiers, which plays or pauses the selected voxlet.
bool SearchView::onVoxletKey(wxKeyEvent& event) {
    const auto row = m_voxletList->selection();
    if (!row || *row >= m_voxletSource.count())
        return false;
    const sdk::models::Voxlet voxlet = m_voxletSource.at(*row);
    if (handleTranscriptKey(m_context, event, voxlet))
        return true;
    if (event.GetKeyCode() == WXK_SPACE && event.GetModifiers() == wxMOD_NONE) {
        m_context.playback->playOrToggle(voxlet);
        return true;
    }
    return false;
}

std::unique_ptr<wxMenu> SearchView::makeVoxletMenu() {
    const auto row = m_voxletList ? m_voxletList->selection() : std::nullopt;
    if (!row || *row >= m_voxletSource.count())
        return nullptr;
    // A copy, which the menu handlers capture by value: the rows can be cleared or replaced before
    // a handler runs, and a reference into the source would then dangle.
    const sdk::models::Voxlet voxlet = m_voxletSource.at(*row);
    auto menu = std::make_unique<wxMenu>();
    const bool playing = m_context.playback->stateOf(voxlet.public_id) == 2;
    kit::appendMenuItem(*menu, playing ? "&Pause\tSpace" : "&Play\tSpace",
                        [this, voxlet] { m_context.playback->playOrToggle(voxlet); });
    kit::appendMenuItem(*menu, "&Open\tEnter", [this, voxlet] { openVoxlet(m_context, voxlet); });
    kit::appendMenuItem(*menu, "&Transcript\tCtrl+T", [this, voxlet] { openTranscript(m_context, voxlet); });
    voxletActions::appendReactions(
        *menu, m_context, voxlet, replies(),
        [this, publicId = voxlet.public_id](const std::optional<std::string>& reaction) {
            // Looked up again by id, since the voxlet may have moved or left the list since the
            // menu was built; if it is gone, no row is changed.
            if (auto* listed = m_voxletSource.find(publicId))
                format::applyMyReaction(*listed, reaction);
            m_voxletList->refresh(true);
        });
    kit::appendMenuItem(*menu, "&View profile",
                        [this, authorId = voxlet.author.id] { openProfile(m_context, authorId); });
    VoxletMenuOptions options;
    options.onEdited = [this](const sdk::models::Voxlet& fresh) {
        if (m_voxletSource.update(fresh))
            m_voxletList->refresh(true);
    };
    options.onRemoved = [this](const std::string& publicId) {
        // Removing the row also lowers the next page's offset, from 25 to 24 for example, so if
        // the server's results shrank by the same voxlet, none is skipped.
        std::erase_if(m_voxletSource.items,
                      [&](const sdk::models::Voxlet& v) { return v.public_id == publicId; });
        m_voxletList->refresh(true);
        m_voxletList->focus();
    };
    appendMoreActions(*menu, this, m_context, voxlet, replies().token(), std::move(options));
    return menu;
}

void SearchView::showVoxletMenu() {
    // PopupMenu returns only once the menu is closed, so the unique_ptr can own it for the whole
    // time. Without a selected row there is no menu and nothing opens.
    if (auto menu = makeVoxletMenu())
        m_voxletList->window()->PopupMenu(menu.get());
}

void openSearch(app::AppContext& context) {
    if (!context.stack)
        return;
    // If the search page is already on top, only the focus moves to its query box; its text and
    // results stay untouched.
    if (auto* top = dynamic_cast<SearchView*>(context.stack->top())) {
        top->focusTarget()->SetFocus();
        return;
    }
    // Further down the stack, the search page comes back with its results.
    kit::openPage(*context.stack, kit::pageKey("search"),
                  [&] { return new SearchView(context.stack, context); });
}

} // namespace sonvela::ui
