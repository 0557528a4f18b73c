#include "ui/voxlets/voxlet_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/field_text.h"
#include "kit/menus.h"
#include "kit/passing_time.h"
#include "kit/text_helpers.h"
#include "kit/view_stack.h"
#include "platform/clock.h"
#include "playback/playback_controller.h"
#include "sdk/models/bubble.h"
#include "sdk/requests/subscription_requests.h"
#include "sdk/requests/voxlet_requests.h"
#include "text/member_text.h"
#include "text/people_text.h"
#include "text/voxlet_text.h"
#include "ui/comments/comments_view.h"
#include "ui/link_items.h"
#include "ui/navigation.h"
#include "ui/voxlet_menu.h"
#include "ui/voxlets/comment_notifications.h"
#include "ui/voxlets/voxlet_actions.h"
#include "ui/voxlets/voxlet_summary.h"
#include <spdlog/spdlog.h>

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

namespace sonvela::ui {

using kit::fromUtf8;

namespace {
/// The replies of which only the newest counts: an F5 answered out of order must not bring back an
/// older copy of the voxlet or of its subscription.
enum VoxletReplies { VoxletReply, SubscriptionReply };
} // namespace

void openVoxlet(app::AppContext& context, sdk::models::Voxlet voxlet) {
    if (!context.stack) {
        // Lists open voxlets only from inside the main window, which always sets the stack.
        spdlog::warn("ui: no view stack to open voxlet {} on", voxlet.public_id);
        return;
    }
    const auto key = kit::pageKey("voxlet", voxlet.public_id);
    kit::openPage(*context.stack, key,
                  [&] { return new VoxletView(context.stack, context, std::move(voxlet)); });
}

VoxletView::VoxletView(wxWindow* parent, app::AppContext& context, sdk::models::Voxlet voxlet,
                       const platform::Clock* clock, TimerFactory timers)
    : kit::ViewPanel(parent), m_context(context), m_voxlet(std::move(voxlet)),
      m_clock(clock ? *clock : platform::systemClock()),
      m_timers(timers ? std::move(timers) : toolkitTimers()) {
    setTitle("Voxlet");
}

VoxletView::~VoxletView() = default;

wxWindow* VoxletView::focusTarget() {
    if (m_summary)
        return m_summary;
    return kit::ViewPanel::focusTarget();
}

void VoxletView::reload() {
    refresh();
    loadNotifications();
}

bool VoxletView::confirmLeave() {
    return !m_comments || m_comments->confirmDiscardText();
}

void VoxletView::initUi() {
    m_summary = addTextbox({.caption = "Voxlet", .multiline = true, .readOnly = true, .proportion = 1});
    m_play = addButton({.label = "Play",
                        .onClick = [this] { m_context.playback->playOrToggle(m_voxlet); },
                        .section = "buttons"});
    m_react = addButton(
        {.label = fromUtf8("React…"), .onClick = [this] { showReactions(); }, .section = "buttons"});
    m_bookmark =
        addButton({.label = "Bookmark", .onClick = [this] { toggleBookmark(); }, .section = "buttons"});
    m_more = addButton({.label = fromUtf8("More…"), .onClick = [this] { showMore(); }, .section = "buttons"});
    // The comments pane takes the rest of the column, below the buttons; it follows the voxlet's
    // comment events itself and is told of refreshes and of the bubble-moderator flag.
    m_comments = new CommentsView(this, m_context, m_voxlet);
    // The voxlet's own count is the service's: read it again when a comment comes or goes.
    m_comments->onCommentsChanged = [this] { refresh(true); };
    m_comments->init();
    layout.add("main", m_comments, 2, wxEXPAND, 0);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (!handleTranscriptKey(m_context, event, m_voxlet))
            event.Skip();
    });
    m_playbackConnection = m_context.playback->changed.connect([this] { updatePlayButton(); });
    // The age is worded for the moment it is read: as often as the lists' ages it is worded again,
    // quietly, so a reader in the field is not interrupted and finds the new age when it reads the
    // field again.
    m_ageTimer = m_timers(*this, [this] { rewordAge(); });
    m_ageTimer->start(kit::kTimeTickPeriod, false);
    render();
    refresh();
    checkBubbleRole();
    loadNotifications();
}

void VoxletView::render() {
    auto* summary = m_summary;
    const std::string text = summaryText(m_voxlet, m_clock.wallNow());
    // Filled quietly: the summary takes the focus as the page opens (see replaceFieldText).
    if (knownOnlyById(m_voxlet)) {
        if (summary)
            kit::replaceFieldText(*summary, fromUtf8(text), 0);
        return;
    }
    const std::string title = format::trim(m_voxlet.title);
    if (!title.empty())
        setTitle(fromUtf8(title));
    if (summary) {
        const wxString value = fromUtf8(text);
        // Replacing the text only when it changed, and keeping the caret, keeps the reader's place.
        kit::replaceFieldText(*summary, value, summary->GetInsertionPoint());
    }
    if (m_bookmark)
        m_bookmark->SetLabel(voxletActions::bookmarkLabel(m_voxlet));
    updatePlayButton();
}

void VoxletView::rewordAge() {
    if (!m_summary)
        return;
    const wxString value = fromUtf8(summaryText(m_voxlet, m_clock.wallNow()));
    if (m_summary->GetValue() == value)
        return;
    kit::replaceFieldText(*m_summary, value, m_summary->GetInsertionPoint());
}

void VoxletView::updatePlayButton() {
    if (!m_play)
        return;
    const bool playing = m_context.playback->stateOf(m_voxlet.public_id) == 2;
    const wxString label = playing ? "Pause" : "Play";
    if (m_play->GetLabel() != label)
        m_play->SetLabel(label);
}

void VoxletView::refresh(bool commentsChanged) {
    auto take = [this, commentsChanged](Result<sdk::models::VoxletSuccessResponse> reply) {
        // A voxlet that cannot be read again keeps showing the copy the page was given.
        if (!reply.ok())
            return;
        const bool hadBubble = m_voxlet.bubble.has_value();
        const auto countBefore = m_voxlet.comment_count;
        m_voxlet = std::move(reply).value().data;
        render();
        // The rows that list this voxlet elsewhere follow a comment posted or deleted here; a page that
        // merely opened on an older copy leaves them be.
        if (commentsChanged && m_voxlet.comment_count != countBefore)
            m_context.voxletChanged.emit(m_voxlet);
        if (m_comments)
            m_comments->updateVoxlet(m_voxlet);
        if (!hadBubble)
            checkBubbleRole();
    };
    m_context.api->call<sdk::models::VoxletSuccessResponse>(sdk::voxletRequest(m_voxlet.public_id),
                                                            replies().token(),
                                                            replies().latest(VoxletReply, std::move(take)));
}

void VoxletView::checkBubbleRole() {
    if (!m_voxlet.bubble || !kit::signedIn(m_context))
        return;
    m_context.api->call<sdk::models::BubbleResponse>(
        sdk::bubbleRequest(m_voxlet.bubble->public_id), replies().token(),
        replies().wrap([this](Result<sdk::models::BubbleResponse> reply) {
            m_bubbleModerator = reply.ok() && format::isBubbleModerator(reply.value().data);
            if (m_comments)
                m_comments->canModerate = m_bubbleModerator;
        }));
}

void VoxletView::toggleBookmark() {
    voxletActions::toggleBookmark(m_context, m_voxlet, replies(), [this](bool bookmarked) {
        m_voxlet.is_bookmarked = bookmarked;
        m_bookmark->SetLabel(voxletActions::bookmarkLabel(m_voxlet));
    });
}

std::unique_ptr<wxMenu> VoxletView::makeReactionMenu() {
    if (!kit::signedIn(m_context) || m_context.reactionTypes.empty())
        return nullptr;
    auto menu = std::make_unique<wxMenu>();
    voxletActions::appendReactions(
        *menu, m_context, m_voxlet, replies(),
        [this](const std::optional<std::string>& reaction) {
            format::applyMyReaction(m_voxlet, reaction);
            render();
        },
        nullptr);
    return menu;
}

void VoxletView::showReactions() {
    if (!kit::signedIn(m_context)) {
        m_context.announcer->speak("Sign in to react", a11y::kQueue);
        return;
    }
    if (m_context.reactionTypes.empty()) {
        m_context.announcer->speak("Reactions aren't available right now", a11y::kQueue);
        return;
    }
    auto menu = makeReactionMenu();
    kit::popupBelow(*m_react, *menu);
}

std::unique_ptr<wxMenu> VoxletView::makeMoreMenu() {
    auto menu = std::make_unique<wxMenu>();
    kit::appendMenuItem(*menu, "&View profile", [this] { openProfile(m_context, m_voxlet.author.id); });
    if (m_voxlet.bubble)
        kit::appendMenuItem(*menu, "Open &bubble",
                            [this, id = m_voxlet.bubble->public_id] { openBubble(m_context, id); });
    kit::appendMenuItem(*menu, "&Transcript\tCtrl+T", [this] { openTranscript(m_context, m_voxlet); });
    kit::appendMenuItem(*menu, "Copy &link", [this] { voxletActions::copyLink(m_context, m_voxlet); });
    appendLinkItems(*menu, this, *m_context.announcer, m_voxlet.description.value_or(""));
    appendNotifications(*menu);
    VoxletMenuOptions options;
    options.bubbleModerator = m_bubbleModerator;
    options.onEdited = [alive = replies().wrap([this](const sdk::models::Voxlet& fresh) {
        m_voxlet = fresh;
        render();
        m_comments->updateVoxlet(m_voxlet);
    })](const sdk::models::Voxlet& fresh) mutable { alive(fresh); };
    options.onRemoved = [alive = replies().wrap([this](const std::string&) {
        if (m_context.stack && m_context.stack->top() == this)
            m_context.stack->pop();
    })](const std::string& id) mutable { alive(id); };
    appendMoreActions(*menu, this, m_context, m_voxlet, replies().token(), std::move(options));
    return menu;
}

void VoxletView::showMore() {
    auto menu = makeMoreMenu();
    kit::popupBelow(*m_more, *menu);
}

void VoxletView::loadNotifications() {
    if (!kit::signedIn(m_context))
        return;
    m_context.api->call<sdk::models::CommentSubscriptionNullableSuccessResponse>(
        sdk::subscriptionRequest(m_voxlet.public_id), replies().token(),
        replies().latest(SubscriptionReply,
                         [this](Result<sdk::models::CommentSubscriptionNullableSuccessResponse> reply) {
                             // A failed load is not told: the submenu keeps the last state it knew, or stays
                             // away.
                             if (!reply.ok())
                                 return;
                             m_subscription = std::move(reply).value().data;
                             m_subscriptionLoaded = true;
                         }));
}

void VoxletView::appendNotifications(wxMenu& menu) {
    if (!m_subscriptionLoaded)
        return;
    const auto now = m_clock.wallNow();
    auto* submenu = new wxMenu;
    for (const auto& choice : notificationChoices(format::commentNotificationsState(m_subscription, now))) {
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
        std::move(request), replies().token(),
        replies().wrap([this](Result<sdk::models::CommentSubscriptionSuccessResponse> reply) {
            if (!reply.ok()) {
                m_context.announcer->speak("Couldn't change comment notifications: " + reply.error().message,
                                           a11y::kInterrupt);
                return;
            }
            m_subscription = std::move(reply).value().data;
            m_context.announcer->speak(notificationsConfirmation(m_subscription, m_clock.wallNow()),
                                       a11y::kQueue);
        }));
}

} // namespace sonvela::ui
