#include "ui/voxlets/voxlet_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "app/app_context.h"
#include "kit/menus.h"
#include "kit/view_stack.h"
#include "platform/clock.h"
#include "playback/playback_controller.h"
#include "sdk/models/bubble.h"
#include "sdk/requests/voxlet_requests.h"
#include "text/member_text.h"
#include "text/subscription_text.h"
#include "text/voxlet_text.h"
#include "ui/navigation.h"
#include "ui/voxlets/comment_notifications.h"
#include "ui/voxlets/voxlet_actions.h"
#include "ui/voxlets/voxlet_summary.h"
#include <spdlog/spdlog.h>

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

namespace sonvela::ui {

namespace {

wxString fromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.data(), text.size());
}

template <typename Map> auto* control(const Map& map, const std::string& name) {
    const auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

} // namespace

void openVoxlet(app::AppContext& context, sdk::models::Voxlet voxlet) {
    if (!context.stack) {
        // Lists open voxlets only from inside the main window, which always sets the stack.
        spdlog::warn("ui: no view stack to open voxlet {} on", voxlet.public_id);
        return;
    }
    auto* page = new VoxletView(context.stack, context, std::move(voxlet));
    page->init();
    context.stack->push(page);
}

VoxletView::VoxletView(wxWindow* parent, app::AppContext& context, sdk::models::Voxlet voxlet,
                       const platform::Clock* clock)
    : kit::ViewPanel(parent), m_context(context), m_voxlet(std::move(voxlet)),
      m_clock(clock ? *clock : platform::systemClock()) {
    setTitle("Voxlet");
}

VoxletView::~VoxletView() {
    m_token.cancel();
}

bool VoxletView::Show(bool show) {
    if (!show && !GetContainingSizer() && kit::findViewStack(GetParent()))
        m_token.cancel();
    return kit::ViewPanel::Show(show);
}

wxWindow* VoxletView::focusTarget() {
    if (auto* summary = control(textboxes, "summary"))
        return summary;
    return kit::ViewPanel::focusTarget();
}

void VoxletView::reload() {
    refresh();
    loadNotifications();
}

void VoxletView::initUi() {
    addTextbox(
        {.caption = "Voxlet", .multiline = true, .readOnly = true, .name = "summary", .proportion = 1});
    addButton({.label = "Play",
               .onClick = [this] { m_context.playback->playOrToggle(m_voxlet); },
               .name = "play",
               .section = "buttons"});
    addButton(
        {.label = "React…", .onClick = [this] { showReactions(); }, .name = "react", .section = "buttons"});
    addButton({.label = "Bookmark",
               .onClick = [this] { toggleBookmark(); },
               .name = "bookmark",
               .section = "buttons"});
    addButton({.label = "More…", .onClick = [this] { showMore(); }, .name = "more", .section = "buttons"});
    // The voxlet's comments pane takes the rest of the column here, below the buttons (proportion 2,
    // expanded, no border); it follows the voxlet's comment events itself and is told of refreshes
    // and of the bubble-moderator flag. Ctrl+T for the transcript is caught on this page with it.
    if (m_context.playback)
        m_playbackConnection = m_context.playback->changed.connect([this] { updatePlayButton(); });
    render();
    refresh();
    checkBubbleRole();
    loadNotifications();
}

void VoxletView::render() {
    auto* summary = control(textboxes, "summary");
    const std::string text = summaryText(m_voxlet, m_clock.wallNow());
    if (knownOnlyById(m_voxlet)) {
        if (summary)
            summary->ChangeValue(fromUtf8(text));
        return;
    }
    const std::string title = format::trim(m_voxlet.title);
    if (!title.empty())
        setTitle(fromUtf8(title));
    if (summary) {
        const wxString value = fromUtf8(text);
        // Replacing the text only when it changed, and keeping the caret, keeps the reader's place.
        if (summary->GetValue() != value) {
            const long caret = summary->GetInsertionPoint();
            summary->ChangeValue(value);
            summary->SetInsertionPoint(caretAfterReplace(caret, summary->GetLastPosition()));
        }
    }
    if (auto* bookmark = control(buttons, "bookmark"))
        bookmark->SetLabel(voxletActions::bookmarkLabel(m_voxlet));
    updatePlayButton();
}

void VoxletView::updatePlayButton() {
    auto* play = control(buttons, "play");
    if (!play)
        return;
    const bool playing = m_context.playback && m_context.playback->stateOf(m_voxlet.public_id) == 2;
    const wxString label = playing ? "Pause" : "Play";
    if (play->GetLabel() != label)
        play->SetLabel(label);
}

void VoxletView::refresh() {
    m_context.api->call<sdk::models::VoxletSuccessResponse>(
        sdk::voxletRequest(m_voxlet.public_id), m_token,
        [this](Result<sdk::models::VoxletSuccessResponse> reply) {
            // A voxlet that cannot be read again keeps showing the copy the page was given.
            if (!reply.ok())
                return;
            const bool hadBubble = m_voxlet.bubble.has_value();
            m_voxlet = std::move(reply).value().data;
            render();
            if (!hadBubble)
                checkBubbleRole();
        });
}

void VoxletView::checkBubbleRole() {
    if (!m_voxlet.bubble || !voxletActions::signedIn(m_context))
        return;
    m_context.api->call<sdk::models::BubbleResponse>(
        sdk::bubbleRequest(m_voxlet.bubble->public_id), m_token,
        [this](Result<sdk::models::BubbleResponse> reply) {
            m_bubbleModerator = reply.ok() && format::isBubbleModerator(reply.value().data);
        });
}

void VoxletView::toggleBookmark() {
    voxletActions::toggleBookmark(m_context, m_voxlet, m_token, [this](bool bookmarked) {
        m_voxlet.is_bookmarked = bookmarked;
        if (auto* bookmark = control(buttons, "bookmark"))
            bookmark->SetLabel(voxletActions::bookmarkLabel(m_voxlet));
    });
}

std::unique_ptr<wxMenu> VoxletView::makeReactionMenu() {
    if (!voxletActions::signedIn(m_context) || m_context.reactionTypes.empty())
        return nullptr;
    auto menu = std::make_unique<wxMenu>();
    voxletActions::appendReactions(
        *menu, m_context, m_voxlet, m_token,
        [this](const std::optional<std::string>& reaction) {
            format::applyMyReaction(m_voxlet, reaction);
            render();
        },
        nullptr);
    return menu;
}

void VoxletView::showReactions() {
    if (!voxletActions::signedIn(m_context)) {
        m_context.announcer->speak("Sign in to react", a11y::kQueue);
        return;
    }
    if (m_context.reactionTypes.empty()) {
        m_context.announcer->speak("Reactions aren't available right now", a11y::kQueue);
        return;
    }
    auto menu = makeReactionMenu();
    if (auto* react = control(buttons, "react"))
        react->PopupMenu(menu.get());
}

std::unique_ptr<wxMenu> VoxletView::makeMoreMenu() {
    auto menu = std::make_unique<wxMenu>();
    // The transcript, the author's profile, the bubble, the description's links and the shared
    // voxlet items (playlists, pin, save, edit, delete, remove from bubble, report) join this menu
    // as their screens are built: each only once it exists.
    kit::appendMenuItem(*menu, "Copy &link", [this] { voxletActions::copyLink(m_context, m_voxlet); });
    appendNotifications(*menu);
    return menu;
}

void VoxletView::showMore() {
    auto menu = makeMoreMenu();
    if (auto* more = control(buttons, "more"))
        more->PopupMenu(menu.get());
}

void VoxletView::loadNotifications() {
    if (!voxletActions::signedIn(m_context))
        return;
    m_context.api->call<sdk::models::CommentSubscriptionNullableSuccessResponse>(
        subscriptionRequest(m_voxlet.public_id), m_token,
        [this](Result<sdk::models::CommentSubscriptionNullableSuccessResponse> reply) {
            // A failed load is not told: the submenu keeps the last state it knew, or stays away.
            if (!reply.ok())
                return;
            m_subscription = std::move(reply).value().data;
            m_subscriptionLoaded = true;
        });
}

void VoxletView::appendNotifications(wxMenu& menu) {
    if (!m_subscriptionLoaded)
        return;
    const auto now = m_clock.wallNow();
    auto* submenu = new wxMenu;
    for (const auto& choice : notificationChoices(format::subscriptionState(m_subscription, now))) {
        wxMenuItem* item = submenu->Append(wxID_ANY, choice.label);
        menu.Bind(
            wxEVT_MENU,
            [this, choice](wxCommandEvent&) {
                changeNotifications(notificationRequest(m_voxlet.public_id, choice, m_clock.wallNow()));
            },
            item->GetId());
    }
    menu.Append(wxID_ANY, fromUtf8(notificationsMenuLabel(m_subscription, now)), submenu);
}

void VoxletView::changeNotifications(sdk::Request request) {
    m_context.api->call<sdk::models::CommentSubscriptionSuccessResponse>(
        std::move(request), m_token, [this](Result<sdk::models::CommentSubscriptionSuccessResponse> reply) {
            if (!reply.ok()) {
                m_context.announcer->speak("Couldn't change comment notifications: " + reply.error().message,
                                           a11y::kInterrupt);
                return;
            }
            m_subscription = std::move(reply).value().data;
            m_context.announcer->speak(notificationsConfirmation(m_subscription, m_clock.wallNow()),
                                       a11y::kQueue);
        });
}

} // namespace sonvela::ui
