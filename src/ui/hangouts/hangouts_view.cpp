#include "ui/hangouts/hangouts_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "hangout/session/hangout_session.h"
#include "kit/context_helpers.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"
#include "realtime/live_events.h"
#include "realtime/realtime_service.h"
#include "sdk/models/hangout_lists.h"
#include "sdk/requests/hangout_requests.h"
#include "ui/hangouts/hangout_room_view.h"
#include "ui/navigation.h"

#include <wx/menu.h>
#include <wx/stattext.h>

namespace sonvela::ui {

namespace {
/// Of several list loads only the newest answer lands.
enum HangoutsReplies { HangoutsListReply };
constexpr std::chrono::seconds kReadAgainAfterLeave{2};
} // namespace

HangoutsView::HangoutsView(wxWindow* parent, app::AppContext& ctx, JoinHook onJoin)
    : kit::ViewPanel(parent), m_ctx(ctx), m_onJoin(std::move(onJoin)) {
    setTitle("Hangouts");
}

HangoutsView::~HangoutsView() = default;

void HangoutsView::initUi() {
    m_list = addList({.caption = "Live hangouts",
                      .source = &m_source,
                      .columns = HangoutListSource::columns(),
                      .header = false,
                      .backend = kit::kDefaultBackend,
                      .section = "main",
                      .proportion = 1});
    m_list->onActivate = [this](std::size_t row) {
        if (row < m_source.rows.size()) {
            const auto info = m_source.rows[row];
            m_onJoin(info.id, info.title);
        }
    };
    m_list->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
    addButton({.label = kit::fromUtf8("Actions…"),
               .onClick = [this] { showActions(); },
               .focusable = false,
               .section = "buttons"});
    addButton({.label = kit::fromUtf8("New hangout…"),
               .onClick = [this] { startHangout(); },
               .focusable = false,
               .section = "buttons"});
    m_status = addStatus({.text = kit::fromUtf8("Loading…"), .section = "main"});
    if (m_ctx.realtime) {
        // Only the event's type matters: every open or close reloads at once.
        m_events = m_ctx.realtime->events.connect([this](const realtime::Event& event) {
            if (event.type() == realtime::kHangoutNewEvent || event.type() == realtime::kHangoutClosedEvent)
                reload();
        });
    }
    // Right after a leave the service may still count the member: until the room that went has
    // closed, the list waits, so what it shows and says first already leaves them out.
    if (m_ctx.hangout) {
        auto timers = hangoutRoomSeams().timers ? hangoutRoomSeams().timers : toolkitTimers();
        m_readAgain = timers(*this, [this] { reload(); });
        m_leaveDone = m_ctx.hangout->leaveDone.connect([this] {
            reload();
            // The room has closed, but the service hears of the leave from its media server, which
            // may tell it a moment later still: the counts are read once more then.
            m_readAgain->start(kReadAgainAfterLeave, true);
        });
    }
    if (!m_ctx.hangout || !m_ctx.hangout->leavePending())
        reload();
}

wxWindow* HangoutsView::focusTarget() {
    return m_list ? m_list->window() : kit::ViewPanel::focusTarget();
}

wxString HangoutsView::statusText() const {
    return m_status ? m_status->GetLabelText() : wxString();
}

void HangoutsView::reload() {
    m_reloads.request();
}

void HangoutsView::load(kit::ReloadGate::Ticket ticket) {
    if (!m_ctx.api || !m_list)
        return;
    m_ctx.api->call<sdk::models::ListHangoutsResponse>(
        sdk::hangoutListRequest(), replies().token(),
        replies().latest(HangoutsListReply, [this, ticket = std::move(ticket)](
                                                Result<sdk::models::ListHangoutsResponse> reply) {
            if (!reply.ok()) {
                kit::reportStatus(m_ctx, m_status,
                                  kit::fromUtf8("Couldn't load hangouts: " + reply.error().message),
                                  a11y::kInterrupt);
                return;
            }
            m_source.rows = std::move(reply.value().data.hangouts);
            m_list->refresh(true);
            if (!m_list->selection() && m_source.count() > 0)
                m_list->select(0);
            if (m_source.count() == 0)
                kit::reportStatus(m_ctx, m_status, kit::fromUtf8(hangoutsStatusText(0)), a11y::kQueue);
            else
                m_status->SetLabelText(kit::fromUtf8(hangoutsStatusText(m_source.count())));
        }));
}

std::unique_ptr<wxMenu> HangoutsView::makeActionsMenu() {
    auto menu = std::make_unique<wxMenu>();
    const auto row = m_list ? m_list->selection() : std::nullopt;
    if (row && *row < m_source.rows.size()) {
        // The items act on a copy, so a reload while the menu is open changes nothing they do.
        const auto info = m_source.rows[*row];
        kit::appendMenuItem(*menu, "&Join\tEnter", [this, info] { m_onJoin(info.id, info.title); });
        kit::appendMenuItem(*menu, kit::fromUtf8("&Peek…"), [this, info] { peek(info); });
        kit::appendMenuItem(*menu, "Open &host profile", [this, info] { openProfile(m_ctx, info.owner.id); });
        menu->AppendSeparator();
    }
    kit::appendMenuItem(*menu, kit::fromUtf8("&New hangout…"), [this] { startHangout(); });
    return menu;
}

void HangoutsView::showActions() {
    auto menu = makeActionsMenu();
    if (m_list)
        m_list->window()->PopupMenu(menu.get());
}

} // namespace sonvela::ui
