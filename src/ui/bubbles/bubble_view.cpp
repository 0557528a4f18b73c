/*
 * Runs the page of one bubble, with its summary, action buttons and post feed all drawn from the
 * last bubble read. load fetches the bubble into m_bubble and starts the join-request count, and
 * refresh then turns the stored state into visible controls. Joining takes the new bubble from its
 * answer, while leaving and failed actions read it again or close the page. Reads go through
 * replies().latest, so a newer read drops an older answer. Join and leave share m_busy, so neither
 * starts while the other waits for its answer.
 */
#include "ui/bubbles/bubble_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/field_text.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"
#include "kit/view_stack.h"
#include "sdk/requests/bubble_requests.h"
#include "sdk/requests/voxlet_requests.h"
#include "text/bubble_text.h"
#include "text/member_text.h"
#include "text/voxlet_text.h"
#include "ui/bubbles/bubble_form.h"
#include "ui/bubbles/bubble_invites.h"
#include "ui/bubbles/bubble_rules.h"
#include "ui/feeds/feed_view.h"
#include "ui/navigation.h"
#include "ui/report_content.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

namespace sonvela::ui {

namespace {
/// A newer read drops the answers of the one before it: the bubble and its join-request count.
enum BubbleReply { BubbleLoadReply, CountReply };
} // namespace

BubbleView::BubbleView(wxWindow* parent, app::AppContext& context, std::string publicId)
    : kit::ViewPanel(parent), m_context(context), m_publicId(std::move(publicId)) {
    copyText = kit::copyToClipboard;
    setTitle("Bubble");
}

BubbleView::~BubbleView() = default;

// Builds the controls once, hides all but the summary and starts the first read. Which buttons
// apply is unknown until the bubble arrives, so refresh is what shows them.
void BubbleView::initUi() {
    m_summary = addTextbox(
        {.caption = "Bubble", .value = kit::fromUtf8("Loading…"), .multiline = true, .readOnly = true});
    m_summary->SetMinSize(FromDIP(wxSize(-1, 110)));
    const auto button = [this](const char* label, std::function<void()> action) {
        return addButton({.label = kit::fromUtf8(label), .onClick = std::move(action), .section = "buttons"});
    };
    m_membership = button("Join", [this] { pressMembership(); });
    m_decline = button("Decline invite", [this] { leave(Leaving::DeclineInvite); });
    m_post = button("Post…", [this] { m_context.openCompose(m_publicId); });
    m_members = button("Members", [this] { openMembers(); });
    m_invite = button("Invite people…", [this] { invite(); });
    m_edit = button("Edit…", [this] { edit(); });
    m_copyLink = button("Copy link", [this] { copyLink(); });
    m_report = button("Report…", [this] {
        // The name in the report text comes from the loaded bubble, so nothing happens before a
        // successful read.
        if (m_bubble)
            reportContent(this, m_context, replies().token(), "bubble", m_publicId,
                          "the " + format::trim(m_bubble->name) + " bubble");
    });
    m_notify =
        addCheckbox({.label = "New post notifications", .onToggle = [this](bool on) { setNotify(on); }});
    m_lock = addLabel({});
    hideAll();
    // Coming back to the page reads the bubble again, since membership or details may have changed
    // on another page. The m_bubble test keeps the first showing from repeating the read started
    // below, and also means a page whose last read failed waits for an explicit reload.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown() && m_bubble)
            load();
    });
    load();
}

void BubbleView::hideAll() {
    for (auto* b : {m_membership, m_decline, m_post, m_members, m_invite, m_edit, m_copyLink, m_report})
        b->Hide();
    m_notify->Hide();
    m_lock->Hide();
}

// m_summary is null until initUi has run, so the base class answers until then.
wxWindow* BubbleView::focusTarget() {
    return m_summary ? static_cast<wxWindow*>(m_summary) : kit::ViewPanel::focusTarget();
}

// Only an explicit reload also reads the posts again. The other callers use load, which leaves an
// open feed's rows to the feed.
void BubbleView::reload() {
    load();
    if (m_feed)
        m_feed->reload();
}

// Reads the bubble and rebuilds the page from the answer. Failure clears m_bubble, which makes the
// actions that need a bubble do nothing, puts the error sentence in the summary and removes the
// feed.
void BubbleView::load() {
    // A count still on its way belongs to the previous read and must not land on the new bubble.
    replies().supersede(CountReply);
    m_context.api->call<sdk::models::BubbleResponse>(
        sdk::bubbleRequest(m_publicId), replies().token(),
        replies().latest(BubbleLoadReply, [this](Result<sdk::models::BubbleResponse> reply) {
            if (reply.ok()) {
                m_bubble = reply.value().data;
                // Runs before refresh because it zeroes the count at once for someone who is not a
                // moderator, so the Members label is not built from a stale number.
                loadRequests();
                refresh();
                return;
            }
            m_bubble.reset();
            // Noted before anything is hidden, because hiding the focused control can move the
            // focus away. The parent walk also catches focus deep inside the feed.
            const bool focusInside = [this] {
                for (auto* w = wxWindow::FindFocus(); w; w = w->GetParent())
                    if (w == this)
                        return true;
                return false;
            }();
            kit::replaceFieldText(*m_summary, kit::fromUtf8(format::bubbleLoadError(reply.error().status,
                                                                                    reply.error().message)));
            hideAll();
            showFeed(false);
            layout.relayout();
            if (focusInside)
                m_summary->SetFocus();
        }));
}

// Counts the waiting join requests for moderators. The answer arrives after the page is already
// drawn, so it triggers a second refresh, but only when the number differs from the one shown.
void BubbleView::loadRequests() {
    if (!m_bubble || !format::isBubbleModerator(*m_bubble)) {
        m_pendingRequests = 0;
        return;
    }
    m_context.api->call<sdk::models::BubbleMembersResponse>(
        sdk::bubbleMembersRequest(m_publicId, format::memberStateName(1)), replies().token(),
        replies().latest(CountReply, [this](Result<sdk::models::BubbleMembersResponse> reply) {
            // The count is the number of items in this one answer, and a failed read counts as 0.
            const auto n = reply.ok() ? static_cast<std::int64_t>(reply.value().data.items.size()) : 0;
            if (n != m_pendingRequests) {
                m_pendingRequests = n;
                refresh();
            }
        }));
}

// Redraws every control from m_bubble, the sign-in state and the request count. It sends no bubble
// request of its own, so answers that already carry the new state can call it directly.
void BubbleView::refresh() {
    if (!m_bubble)
        return;
    // A weak reference, since showFeed below can destroy the feed and the windows in it. It then
    // reads as null instead of dangling.
    wxWeakRef<wxWindow> focused(wxWindow::FindFocus());
    setTitle(kit::fromUtf8(format::trim(m_bubble->name)));
    const wxString summary = kit::fromUtf8(format::bubbleSummary(*m_bubble));
    // Passes the current caret position along, so a redraw need not throw a reader back to the
    // start of the text.
    kit::replaceFieldText(*m_summary, summary, m_summary->GetInsertionPoint());
    const auto s = bubblePageState(*m_bubble, kit::signedIn(m_context), m_pendingRequests);
    m_membership->SetLabel(kit::fromUtf8(s.membershipLabel));
    m_membership->Show(s.membership);
    m_decline->Show(s.decline);
    m_post->Show(s.post);
    m_members->SetLabel(kit::fromUtf8(s.membersLabel));
    m_members->Show(s.members);
    m_invite->Show(s.invite);
    m_edit->Show(s.edit);
    m_copyLink->Show(s.copyLink);
    m_report->Show(s.report);
    m_notify->SetValue(s.notifyChecked);
    m_notify->Show(s.notify);
    if (!s.lock.empty()) {
        m_lock->SetLabel(kit::fromUtf8(s.lock));
        // Wrap puts line breaks into the label's current text, so the unwrapped text has to be set
        // first each time.
        m_lock->Wrap(FromDIP(440));
    }
    m_lock->Show(!s.lock.empty());
    showFeed(s.showFeed);
    // Comes after showFeed, which may just have created or removed the feed.
    if (m_feed)
        m_feed->setBubbleModerator(format::isBubbleModerator(*m_bubble));
    layout.relayout();
    // The focused button may have been hidden by the new state, for example Decline invite after
    // joining. Focus then goes to the membership button if it shows, else to the summary, but only
    // when it was inside this page, so a redraw never takes focus from elsewhere.
    if (focused && !focused->IsShown()) {
        bool inside = false;
        for (auto* w = focused.get(); w; w = w->GetParent())
            inside |= w == this;
        if (inside) {
            if (m_membership->IsShown())
                m_membership->SetFocus();
            else
                m_summary->SetFocus();
        }
    }
}

// One button serves joining, leaving and cancelling a request, chosen by the current membership.
// An owner's press does nothing, and someone who is not a member falls through to the join call.
void BubbleView::pressMembership() {
    if (m_busy || !m_bubble)
        return;
    switch (format::membershipState(*m_bubble)) {
    case format::BubbleMembership::Requested:
        leave(Leaving::CancelRequest);
        return;
    case format::BubbleMembership::Member:
        leave(Leaving::Leave);
        return;
    case format::BubbleMembership::Owner:
        return;
    case format::BubbleMembership::NotMember:
        break;
    }
    m_busy = true;
    m_context.api->call<sdk::models::BubbleResponse>(
        sdk::joinBubbleRequest(m_publicId), replies().token(),
        replies().wrap([this](Result<sdk::models::BubbleResponse> reply) {
            // Cleared before the result is looked at, so a failed join leaves the button usable.
            m_busy = false;
            if (!reply.ok()) {
                actionFailed(reply.error(), "Failed to join this bubble. Please try again.");
                return;
            }
            // A read still on its way predates the join.
            replies().supersede(BubbleLoadReply);
            replies().supersede(CountReply);
            m_bubble = reply.value().data;
            kit::speak(m_context, format::joinedText(*m_bubble), a11y::kQueue);
            refresh();
        }));
}

// Ends a membership, a request or an invitation with the same server call; what decides the
// question, the spoken sentence and whether the page closes. Only leaving as a member asks first.
void BubbleView::leave(Leaving what) {
    if (m_busy || !m_bubble)
        return;
    const std::string name = format::trim(m_bubble->name);
    if (what == Leaving::Leave && !ask(this, {.title = "Leave bubble",
                                              .message = kit::fromUtf8("Leave " + name + "?"),
                                              .okLabel = "Leave",
                                              .cancelLabel = "Cancel",
                                              .warning = false}))
        return;
    m_busy = true;
    const bool wasPrivate = m_bubble->visibility == "private";
    // The callback carries its own copies of the name and the privacy, because m_bubble may be
    // replaced or emptied by a read before the answer comes.
    m_context.api->call<sdk::models::BubbleOkResponse>(
        sdk::leaveBubbleRequest(m_publicId), replies().token(),
        replies().wrap([this, what, name, wasPrivate](Result<sdk::models::BubbleOkResponse> reply) {
            m_busy = false;
            if (!reply.ok()) {
                actionFailed(reply.error(), "Failed to update your membership. Please try again.");
                return;
            }
            kit::speak(m_context,
                       what == Leaving::DeclineInvite   ? std::string("Invite declined")
                       : what == Leaving::CancelRequest ? std::string("Request cancelled")
                                                        : "Left " + name,
                       a11y::kQueue);
            // The page closes after a declined invitation or after leaving a private bubble.
            // Cancelling a request, or leaving a bubble that is not private, keeps it open and
            // reads the new state. If the page is not on top it cannot close, so it is read again
            // too.
            const bool close = what == Leaving::DeclineInvite || (what == Leaving::Leave && wasPrivate);
            if (close && kit::closeIfTop(this))
                return;
            load();
        }));
}

// Speaks the failure at once, then reads the bubble again so the controls match what the server
// holds rather than what the failed action assumed.
void BubbleView::actionFailed(const Error& error, const std::string& fallback) {
    kit::speak(m_context, bubbleActionError(error.status, error.message, fallback), a11y::kInterrupt);
    load();
}

void BubbleView::setNotify(bool on) {
    m_context.api->call<sdk::models::BubbleOkResponse>(
        sdk::bubbleNotificationsRequest(m_publicId, on), replies().token(),
        replies().wrap([this, on](Result<sdk::models::BubbleOkResponse> reply) {
            if (!reply.ok()) {
                // The box already shows the member's click, so a failure puts the old value back.
                // SetValue sends no checkbox event, so this does not call setNotify again.
                m_notify->SetValue(!on);
                actionFailed(reply.error(), "Failed to update notifications. Please try again.");
                return;
            }
            // The stored bubble is updated in place of a new read; otherwise the next refresh
            // would set the box back to the old value.
            if (m_bubble)
                m_bubble->notify_new_posts = on;
            kit::sayOwnChange(m_context, m_notify,
                              on ? "New post notifications on" : "New post notifications off", a11y::kQueue);
        }));
}

void BubbleView::copyLink() {
    // Only a link the clipboard really took is reported as copied.
    if (!copyText(kit::fromUtf8(format::bubbleShareLink(m_publicId)))) {
        kit::speak(m_context, "Couldn't use the clipboard", a11y::kInterrupt);
        return;
    }
    kit::speak(m_context, "Link copied", a11y::kQueue);
}

// With requests waiting, the members page opens on state 1, the same state loadRequests counts;
// otherwise no state is preselected.
void BubbleView::openMembers() {
    openBubbleMembers(m_context, m_publicId, m_pendingRequests > 0 ? std::optional<int>(1) : std::nullopt);
}

void BubbleView::invite() {
    if (m_bubble)
        inviteToBubble(this, m_context, *m_bubble, {});
}

void BubbleView::edit() {
    if (!m_bubble)
        return;
    // The first callback takes the saved bubble straight into the page without a read. The second
    // closes the page, or reads the bubble again when the page is not on top.
    editBubble(
        this, m_context, replies().token(), *m_bubble,
        [this](const sdk::models::Bubble& saved) {
            m_bubble = saved;
            refresh();
        },
        replies().wrap([this] {
            if (!kit::closeIfTop(this))
                load();
        }));
}

// Creates or destroys the feed so that m_feed is non-null exactly while it shows; asking for the
// present state does nothing. Callers run layout.relayout afterwards, as this only changes the
// sizer's contents.
void BubbleView::showFeed(bool show) {
    if (show == (m_feed != nullptr))
        return;
    if (show) {
        m_feed = new FeedView(this, m_context, FeedKind::Bubble, "Voxlets", m_publicId);
        m_feed->init();
        layout.add("main", m_feed, 1, wxEXPAND, 0);
        return;
    }
    // Focus inside the feed moves to the summary before the feed is destroyed, so keyboard users
    // are not left without a focused control.
    for (auto* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == m_feed) {
            m_summary->SetFocus();
            break;
        }
    layout.sizerFor("main", wxVERTICAL)->Detach(m_feed);
    m_feed->Destroy();
    m_feed = nullptr;
}

// Does nothing for an empty id or without a view stack. The page key includes the id, so different
// bubbles have different keys.
void openBubble(app::AppContext& context, const std::string& publicId) {
    if (publicId.empty() || !context.stack)
        return;
    kit::openPage(*context.stack, kit::pageKey("bubble", publicId),
                  [&] { return new BubbleView(context.stack, context, publicId); });
}

} // namespace sonvela::ui
