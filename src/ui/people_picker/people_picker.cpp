/*
 * Lets the member search for people and gather them in a list of chosen ones, with an optional
 * name for a group. A search fills the results; choosing there or removing from the chosen list
 * changes the choice, and both paths end in updateChosen, which shows or hides the controls that
 * depend on it. The choice is held twice, as a set of ids for quick tests and as profiles in the
 * order chosen, and the two must change together. People marked unavailable stay in the results
 * but can't be chosen there.
 */
#include "ui/people_picker/people_picker.h"

#include "a11y/accessible_object.h"
#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "kit/accessibility.h"
#include "kit/context_helpers.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"
#include "sdk/requests/search_requests.h"
#include "text/shortcut_text.h"
#include "text/voxlet_text.h"
#include "ui/navigation.h"

#include <fmt/format.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace sonvela::ui {

namespace {

/// Of two searches only the newer answer fills the list.
enum PickerReplies { PickerSearchReply };

constexpr std::int64_t kSearchLimit = 25;
constexpr unsigned long kNewGroupNameMax = 80;

bool isPlain(const wxKeyEvent& event) {
    return event.GetModifiers() == wxMOD_NONE;
}

bool isEnter(const wxKeyEvent& event) {
    return event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
}

/// What the keys of the results list do.
std::string resultKeys() {
    return fmt::format("Enter or Space chooses, {} shows their profile.",
                       format::shortcutLabel("Alt+Enter", 0));
}

// The caption is a separate window, so it has to be shown and hidden along with its control or it
// would be left behind alone.
void showWithCaption(kit::ViewPanel& panel, wxWindow* control, bool show) {
    if (!control)
        return;
    control->Show(show);
    if (auto* caption = panel.captionOf(control))
        caption->Show(show);
}

} // namespace

PeoplePicker::PeoplePicker(wxWindow* parent, app::AppContext& context, Options options)
    : kit::ViewPanel(parent), m_context(context), m_options(std::move(options)) {
    // The results source reads the picker's own set and map through pointers. A new choice or
    // reason therefore needs only a list refresh, with nothing to copy across.
    m_resultSource.chosenIds = &m_chosenIds;
    m_resultSource.unavailable = &m_options.unavailable;
}

PeoplePicker::~PeoplePicker() = default;

void PeoplePicker::initUi() {
    if (!m_options.text.empty()) {
        auto* about = addLabel({.text = m_options.text, .section = "main"});
        about->SetName("about");
        about->Wrap(FromDIP(440));
    }
    m_query = addTextbox({.caption = "&Find people", .onEnter = [this] { search(); }, .section = "main"});
    m_query->SetName("query");

    m_resultSource.avatars = m_context.avatars;
    m_chosenSource.avatars = m_context.avatars;

    m_resultList = addList({.caption = "&People found",
                            .source = &m_resultSource,
                            .columns = {{"Person", 360}},
                            .header = false,
                            .backend = kit::kDefaultBackend,
                            .section = "main",
                            .proportion = 1});
    m_resultList->window()->SetName("results");
    m_resultList->window()->SetMinSize(wxSize(-1, FromDIP(140)));
    m_resultList->onActivate = [this](std::size_t row) { toggle(row); };
    m_resultList->onContextMenu = [this](std::optional<std::size_t>) { showResultActions(); };
    m_resultList->onKey = [this](wxKeyEvent& event) { return onResultKey(event); };

    m_status = addStatus({.text = "Type a name and press Enter.", .section = "main"});
    // A screen reader reads what labels a list as the focus enters it, never its description: the
    // status line, which names the results' keys once they come, labels them too.
    kit::setAccessibleDescription(m_resultList->window(), kit::fromUtf8(resultKeys()));
    a11y::setLabelRelation(m_resultList->window(), m_status);

    m_chosenList = addList({.caption = "C&hosen",
                            .source = &m_chosenSource,
                            .columns = {{"Person", 360}},
                            .header = false,
                            .backend = kit::kDefaultBackend,
                            .section = "main",
                            .proportion = 0});
    m_chosenList->window()->SetName("chosen");
    m_chosenList->window()->SetMinSize(wxSize(-1, FromDIP(90)));
    m_chosenList->onKey = [this](wxKeyEvent& event) { return onChosenKey(event); };
    // Stays hidden while nobody is chosen; updateChosen brings it up with the first person.
    showWithCaption(*this, m_chosenList->window(), false);

    // When no group name is asked for, m_groupName stays null, which is what updateChosen and
    // groupName test for.
    if (m_options.askGroupName) {
        m_groupName = addTextbox({.caption = "&Group name", .section = "main"});
        m_groupName->SetName("group_name");
        m_groupName->SetMaxLength(kNewGroupNameMax);
        showWithCaption(*this, m_groupName, false);
    }
    m_refusal.attach(addStatus({.section = "main"}));
    m_refusal.line()->SetName("error");
}

void PeoplePicker::showRefusal(const std::string& text, wxWindow* field) {
    m_refusal.show(kit::fromUtf8(text), field);
}

wxWindow* PeoplePicker::focusTarget() {
    return m_query ? m_query : kit::ViewPanel::focusTarget();
}

void PeoplePicker::setStatus(const std::string& text) {
    if (m_status)
        m_status->SetLabelText(kit::fromUtf8(text));
}

// The query is trimmed first, so one made only of spaces sends no request and leaves the results
// and the status as they are.
void PeoplePicker::search() {
    const std::string query = format::trim(std::string(m_query->GetValue().utf8_str()));
    if (query.empty()) {
        kit::speak(m_context, "Type a name first", a11y::kQueue);
        return;
    }
    setStatus("Searching…");
    sdk::SearchProfilesParams params;
    params.q = query;
    params.limit = kSearchLimit;
    // The old results stay on screen until the answer comes; an older search's answer is dropped.
    m_context.api->call<sdk::models::SearchProfilesResponse>(
        sdk::searchProfilesRequest(params), replies().token(),
        replies().latest(PickerSearchReply, [this](Result<sdk::models::SearchProfilesResponse> reply) {
            onResults(std::move(reply));
        }));
}

// A failed search changes the status but keeps the earlier results and the focus. A successful one
// replaces the results, even when nobody was found.
void PeoplePicker::onResults(Result<sdk::models::SearchProfilesResponse> reply) {
    if (!reply.ok()) {
        const std::string text = "Search failed: " + reply.error().message;
        setStatus(text);
        kit::speak(m_context, text, a11y::kInterrupt);
        return;
    }
    const std::string me = m_context.auth ? m_context.auth->userId() : std::string();
    auto items = std::move(reply).value().data.items;
    // Members can't pick themselves. Without a signed-in id nothing is filtered out, so that an
    // empty id doesn't match a profile whose id is empty too.
    std::erase_if(items, [&](const sdk::models::Profile& p) { return !me.empty() && p.id == me; });
    m_resultSource.items = std::move(items);
    m_resultList->refresh(false);
    // Counted after the member's own profile is gone: 25 answers including it are reported as 24,
    // and a search that finds only the member says "No people found".
    const std::size_t n = m_resultSource.count();
    if (n == 0) {
        setStatus("No people found");
        kit::speak(m_context, "No people found", a11y::kQueue);
        return;
    }
    setStatus(format::peopleCount(static_cast<std::int64_t>(n)) + " found. " + resultKeys());
    m_resultList->select(0);
    // The focus moves only when there is a row to land on. After an empty answer it isn't moved,
    // so the member can go on typing.
    m_resultList->focus();
}

// Returns true only for a key acted on here. Space must come without modifiers and Enter with Alt
// alone; plain Enter isn't handled here, as choosing by it comes through onActivate.
bool PeoplePicker::onResultKey(wxKeyEvent& event) {
    const auto row = m_resultList->selection();
    if (event.GetKeyCode() == WXK_SPACE && isPlain(event) && row) {
        toggle(*row);
        return true;
    }
    if (isEnter(event) && event.GetModifiers() == wxMOD_ALT && row && *row < m_resultSource.count()) {
        // Passes a copy because the modal card runs its own event loop, in which a search answer
        // may replace the results while the card is open.
        viewProfile(sdk::models::Profile(m_resultSource.items[*row]));
        return true;
    }
    return false;
}

// Delete and Space both remove here, so Space undoes a choice in either list.
bool PeoplePicker::onChosenKey(wxKeyEvent& event) {
    const auto row = m_chosenList->selection();
    if ((event.GetKeyCode() == WXK_DELETE || event.GetKeyCode() == WXK_SPACE) && isPlain(event) && row) {
        remove(*row);
        return true;
    }
    return false;
}

void PeoplePicker::toggle(std::size_t row) {
    if (row >= m_resultSource.count())
        return;
    const sdk::models::Profile person = m_resultSource.items[row];
    const std::string name = format::displayNameOf(person);
    // Tested before anything changes: choosing an unavailable person only speaks the name with the
    // reason, and both lists stay as they were.
    if (const auto it = m_options.unavailable.find(person.id); it != m_options.unavailable.end()) {
        kit::speak(m_context, name + ", " + it->second, a11y::kQueue);
        return;
    }
    // The erase is the test as well: it returns 1 when the person was chosen, and then the profile
    // has to go too. At 0 the person is added to both the set and the list.
    if (m_chosenIds.erase(person.id) > 0) {
        std::erase_if(m_chosenSource.items, [&](const sdk::models::Profile& p) { return p.id == person.id; });
        // The row says it too ("…, chosen" goes), which a screen reader reads of the focused row.
        kit::sayOwnChange(m_context, m_resultList->window(), name + " removed", a11y::kQueue);
    } else {
        m_chosenIds.insert(person.id);
        m_chosenSource.items.push_back(person);
        kit::sayOwnChange(m_context, m_resultList->window(), name + " chosen", a11y::kQueue);
    }
    m_resultList->refresh(true);
    updateChosen();
}

void PeoplePicker::remove(std::size_t row) {
    if (row >= m_chosenSource.count())
        return;
    // Copied because the name is still spoken after the entry has been erased.
    const sdk::models::Profile person = m_chosenSource.items[row];
    m_chosenIds.erase(person.id);
    m_chosenSource.items.erase(m_chosenSource.items.begin() + static_cast<std::ptrdiff_t>(row));
    // The results are refreshed as well, since a row there also says whether its person is chosen.
    m_resultList->refresh(true);
    updateChosen();
    kit::speak(m_context, format::displayNameOf(person) + " removed", a11y::kQueue);
    // The chosen list has just been hidden; the focus must not stay on a hidden control.
    if (m_chosenIds.empty())
        m_resultList->focus();
}

// Brings the controls into line with the choice and must run after each change to it. The chosen
// list needs at least one person and the group name at least two: going from one to two shows the
// name field, going back hides it. Visibility is set before the layout runs, so that the layout
// works with the controls now shown.
void PeoplePicker::updateChosen() {
    m_chosenList->refresh(true);
    if (m_chosenSource.count() > 0 && !m_chosenList->selection())
        m_chosenList->select(0);
    showWithCaption(*this, m_chosenList->window(), !m_chosenIds.empty());
    if (m_groupName)
        showWithCaption(*this, m_groupName, m_chosenIds.size() > 1);
    layout.relayout();
    kit::growToFit(this);
}

// Emplace keeps an existing entry, so the first reason given for a person stands and a repeat
// returns without a refresh. It may be called before initUi, when there is no list to refresh yet.
void PeoplePicker::markUnavailable(const std::string& userId, const std::string& reason) {
    if (!m_options.unavailable.emplace(userId, reason).second)
        return;
    if (m_resultList)
        m_resultList->refresh(true);
}

// Empty when no group name is asked for or the field hasn't been created. Otherwise the trimmed
// text comes back whether or not the field is currently shown.
std::string PeoplePicker::groupName() const {
    if (!m_groupName)
        return {};
    return format::trim(std::string(m_groupName->GetValue().utf8_str()));
}

// Null without a valid selected row, in which case showResultActions opens nothing.
std::unique_ptr<wxMenu> PeoplePicker::makeResultActions() {
    const auto row = m_resultList ? m_resultList->selection() : std::nullopt;
    if (!row || *row >= m_resultSource.count())
        return nullptr;
    const sdk::models::Profile person = m_resultSource.items[*row];
    auto menu = std::make_unique<wxMenu>();
    const bool chosen = m_chosenIds.contains(person.id);
    // The item looks its person up again: the results may have changed while the menu was open.
    kit::appendMenuItem(*menu, chosen ? "Un&choose\tSpace" : "&Choose\tSpace", [this, id = person.id] {
        // If the person is no longer among the results, the loop ends and nothing changes.
        for (std::size_t r = 0; r < m_resultSource.count(); ++r)
            if (m_resultSource.items[r].id == id) {
                toggle(r);
                return;
            }
    });
    // Holds a copy of the profile, so unlike choosing it works even when the person has left the
    // results.
    kit::appendMenuItem(*menu, "View &profile\tAlt+Enter", [this, person] { viewProfile(person); });
    return menu;
}

void PeoplePicker::showResultActions() {
    if (auto menu = makeResultActions())
        m_resultList->window()->PopupMenu(menu.get());
}

// Returns only once the modal card is closed, so the profile passed in has to outlive the dialog;
// both callers hand over a copy instead of a reference into the results.
void PeoplePicker::viewProfile(const sdk::models::Profile& profile) {
    showProfileCard(this, m_context, profile.id, format::displayNameOf(profile));
}

} // namespace sonvela::ui
