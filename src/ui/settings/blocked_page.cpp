/*
 * Shows the blocked people in a virtual list, fetches them page by page and removes a person once
 * unblocked. BlockedPeople holds the rows and the paging state, BlockedSource presents those rows
 * to the list, and the page connects both to the service. Each load passes its answer to take,
 * then refreshes the list and the status line. Selecting the last row asks for the next page.
 * Without a signed-in member there is no list and no load, so methods reachable from outside test
 * m_list first.
 */
#include "ui/settings/blocked_page.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/keys.h"
#include "kit/list_source.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "sdk/models/block_bookmark.h"
#include "sdk/requests/settings_requests.h"
#include "text/people_text.h"
#include "ui/settings/blocked_people.h"
#include "ui/settings/settings_dialog.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>

namespace sonvela::ui {

namespace {

using sdk::models::BlockedUsersListResponse;

// Reads straight from the model and keeps no copy, so the list has to be refreshed after every
// change to the rows. Apart from count, the methods index unchecked: a row must be below count().
class BlockedSource final : public kit::ListSource {
public:
    explicit BlockedSource(const settings::BlockedPeople& people) : m_people(people) {}
    std::size_t count() const override { return m_people.rows().size(); }
    std::string key(std::size_t row) const override { return m_people.rows()[row].id; }
    wxString text(std::size_t row) const override {
        const auto& p = m_people.rows()[row];
        return kit::fromUtf8(format::nameWithHandle(p.full_name, p.username));
    }
    wxString cellText(std::size_t row, std::size_t column) const override {
        return column == 0 ? text(row) : wxString();
    }

private:
    const settings::BlockedPeople& m_people;
};

class BlockedPage final : public kit::ViewPanel {
public:
    BlockedPage(wxWindow* parent, app::AppContext& context, const SettingsSeams& seams)
        : kit::ViewPanel(parent), m_context(context), m_seams(seams), m_source(m_people) {}
    // Cancels both an unblock in progress and a pending load, since their callbacks use this page.
    ~BlockedPage() override {
        m_pageToken.cancel();
        m_loadToken.cancel();
    }

    wxWindow* focusTarget() override { return m_list ? m_list->window() : kit::ViewPanel::focusTarget(); }

    /// The rows as the page holds them, for tests.
    const settings::BlockedPeople& people() const { return m_people; }

protected:
    void initUi() override {
        if (m_context.auth->state() != auth::AuthState::SignedIn) {
            addStatus({.text = "Sign in to see who you've blocked. Use File, Sign in."});
            return;
        }
        m_list = addList({.caption = "&Blocked people", .source = &m_source, .columns = {{"Person", 360}}});
        // Moving onto the last loaded row fetches the next page. Passing m_loading keeps repeated
        // moves there from starting the same request again.
        m_list->onSelect = [this](std::size_t row) {
            if (m_people.wantsMore(row, m_loading))
                load(false);
        };
        m_list->onActivate = [this](std::size_t) { unblockSelected(); };
        m_list->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
        m_list->onKey = [this](wxKeyEvent& event) {
            if (kit::isRefreshKey(event)) {
                load(true);
                return true;
            }
            if (event.GetKeyCode() == WXK_DELETE && !event.HasAnyModifiers()) {
                unblockSelected();
                return true;
            }
            return false;
        };
        addButton(
            {.label = wxString::FromUTF8("&Unblock\xE2\x80\xA6"), .onClick = [this] { unblockSelected(); }})
            ->SetName("unblock");
        m_status = addStatus({.text = wxString::FromUTF8("Loading\xE2\x80\xA6")});
        load(true);
    }

private:
    // A fresh load starts at offset 0, any other continues at the model's next offset. The old
    // rows stay until an answer succeeds, so a failed refresh loses nothing, and a failed paging
    // load leaves the offset unchanged for another try.
    void load(bool fresh) {
        // Only the newest load lands: F5 during a paging load drops the page it would have added.
        m_loadToken.cancel();
        // The old token is spent once cancelled, so the new request needs its own.
        m_loadToken = CancelToken{};
        m_loading = true;
        const std::int64_t offset = fresh ? 0 : m_people.nextOffset();
        m_context.api->call<BlockedUsersListResponse>(
            sdk::blocksRequest(static_cast<int>(offset)), m_loadToken,
            replies().wrap([this, fresh, offset](Result<BlockedUsersListResponse> answer) {
                m_loading = false;
                if (!answer) {
                    reportStatus("Couldn't load who you've blocked: " + answer.error().message +
                                     ". Press F5 to try again.",
                                 a11y::kInterrupt);
                    return;
                }
                auto& page = answer.value().data;
                // The offset captured at the time of the request is handed back, so the model
                // advances from the page that was asked for.
                const auto added = m_people.take(std::move(page.items), offset, page.total, fresh);
                m_list->refresh(true);
                if (!m_list->selection() && m_source.count() > 0)
                    m_list->select(0);
                // An empty list is reported through the announcer helper; otherwise only the label
                // changes. Paging speaks the number of rows added, which can be below the page
                // size when repeats were dropped.
                if (m_people.rows().empty())
                    reportStatus(m_people.status(), a11y::kQueue);
                else
                    setStatus(m_people.status());
                if (!fresh)
                    m_context.announcer->speak(format::morePeople(static_cast<std::int64_t>(added)), 0);
            }));
    }

    void showActions() {
        if (!m_list || !m_list->selection())
            return;
        // PopupMenu returns only after the menu closes, so a menu on the stack lives long enough
        // for its handler. The handler needs no id because there is a single item.
        wxMenu menu;
        menu.Append(wxID_ANY, wxString::FromUTF8("&Unblock\xE2\x80\xA6\tDelete"));
        menu.Bind(wxEVT_MENU, [this](wxCommandEvent&) { unblockSelected(); });
        m_list->window()->PopupMenu(&menu);
    }

    void unblockSelected() {
        if (!m_list)
            return;
        const auto row = m_list->selection();
        if (!row || *row >= m_people.rows().size())
            return;
        const auto& person = m_people.rows()[*row];
        const auto name = format::nameOrHandle(person.full_name, person.username);
        if (!m_seams.unblock) {
            m_context.announcer->speak("Unblocking isn't available in this build yet.", 1);
            return;
        }
        // The id is copied into the callback because person refers into the rows, which a refresh
        // may replace before the unblock finishes. The page token is separate from the load token,
        // so pressing F5 does not cancel an unblock.
        m_seams.unblock(this, m_context, m_pageToken, person.id, name,
                        replies().wrap([this, id = person.id] { removeUnblocked(id); }));
    }

    // Does nothing if the person is already gone, for example after a refresh that came back
    // without them.
    void removeUnblocked(const std::string& id) {
        if (!m_people.remove(id))
            return;
        m_list->refresh(true);
        setStatus(m_people.status());
    }

    void setStatus(const std::string& text) {
        m_status->SetLabelText(kit::fromUtf8(text));
        Layout();
    }

    void reportStatus(const std::string& text, int mode) {
        kit::reportStatus(m_context, m_status, kit::fromUtf8(text), mode);
        Layout();
    }

    app::AppContext& m_context;
    const SettingsSeams& m_seams;
    // Declared before m_source, which keeps a reference to it, so the source is destroyed first.
    settings::BlockedPeople m_people;
    BlockedSource m_source;
    kit::VirtualList* m_list = nullptr;
    wxStaticText* m_status = nullptr;
    CancelToken m_pageToken;
    CancelToken m_loadToken;
    bool m_loading = false;
};

} // namespace

kit::ViewPanel* makeBlockedPage(wxWindow* parent, app::AppContext& context, const SettingsSeams& seams) {
    return new BlockedPage(parent, context, seams);
}

} // namespace sonvela::ui
