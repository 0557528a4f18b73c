/*
 * Runs the page of one member: `initUi` builds the controls, connects to the context's signals and
 * sends the requests side by side. Most answers write their part of `m_state` and call `render`,
 * which works out title, picture, summary and buttons anew from the rules in `profile_rules`, so
 * the order of the answers doesn't matter. Follow and block notices go the same way. The pins stay
 * outside that path: `showPins` fills `m_pinsSource` and updates the list itself. Actions on the
 * own photo or a pin read the changed data again after a success instead of editing it in place.
 */
#include "ui/profile/profile_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/field_text.h"
#include "kit/keys.h"
#include "kit/menus.h"
#include "kit/pictures/page_picture.h"
#include "kit/pictures/photo_menu.h"
#include "kit/text_fit.h"
#include "kit/text_helpers.h"
#include "kit/view_stack.h"
#include "playback/playback_controller.h"
#include "sdk/models/delete_records.h"
#include "sdk/models/follow.h"
#include "sdk/models/pin.h"
#include "sdk/models/profile_photo.h"
#include "sdk/requests/follow_requests.h"
#include "sdk/requests/profile_requests.h"
#include "text/people_text.h"
#include "ui/conversations/conversation_view.h"
#include "ui/feeds/feed_view.h"
#include "ui/follow/follow_actions.h"
#include "ui/navigation.h"
#include "ui/profile/edit_profile.h"
#include "ui/report_content.h"
#include "ui/voxlets/voxlet_summary.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>

namespace sonvela::ui {

using kit::fromUtf8;

namespace {
// The summary keeps room for a name, a count and a bio line while it loads; a box narrower than
// this has not been laid out yet.
constexpr int kSummaryLeastLines = 4;
constexpr int kSummaryLeastWidthDip = 100;
} // namespace

ProfileView::ProfileView(wxWindow* parent, app::AppContext& context, std::string profileId)
    : kit::ViewPanel(parent), m_context(context), m_pinsSource(context) {
    m_state.profileId = std::move(profileId);
    setTitle("Profile");
}

// The signals belong to the context and their handlers capture `this`, so they are disconnected
// before the page goes; a later notice would otherwise call into a destroyed object. The picture
// is released here, while the page's child windows still exist.
ProfileView::~ProfileView() {
    m_blockConnection.disconnect();
    m_followConnection.disconnect();
    m_playbackConnection.disconnect();
    m_picture.reset();
}

// A guest, or a context without `auth`, gives an empty `userId`, which `isOwnProfile` never takes
// for a match.
Viewer ProfileView::viewer() const {
    Viewer v;
    v.signedIn = kit::signedIn(m_context);
    if (v.signedIn && m_context.auth)
        v.userId = m_context.auth->userId();
    return v;
}

void ProfileView::speak(const std::string& text, int mode) {
    kit::speak(m_context, text, mode);
}

// The order counts: `render` uses the buttons without testing them for null, so they must exist
// before a signal is connected or a request is sent. A guest is neither `own` nor `other` and gets
// no Follow, More or Edit button.
void ProfileView::initUi() {
    const bool own = isOwn();
    const bool other = !own && kit::signedIn(m_context);
    // Without an avatar store `m_picture` stays null, and `updatePicture` does nothing.
    if (m_context.avatars) {
        m_picture = std::make_unique<PagePicture>(layout.parentFor("main"), *m_context.avatars);
        layout.add("main", m_picture->window(), 0, wxALL, 4);
    }
    // As tall as its text, so the bio at its end never falls below the box's fold; the lists
    // below take the rest.
    m_summary = addTextbox({.caption = "Profile",
                            .value = fromUtf8("Loading…"),
                            .multiline = true,
                            .readOnly = true,
                            .fitsText = true,
                            .section = "main",
                            .proportion = 0});
    // Only a new width matters, because it changes where the text wraps. `fitSummary` itself
    // changes the height, and reacting to that would start the fitting again. `CallAfter` puts the
    // work off until the current resize has been handled.
    m_summary->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (event.GetSize().x != m_summaryWidth)
            CallAfter([this] { fitSummary(); });
    });
    m_message = addButton(
        {.label = "Message",
         .onClick = [this] { ConversationView::openDirect(m_context, m_state.profileId, replies().token()); },
         .section = "buttons"});
    // Hidden until a relationship answer allows messages. `render` leaves this button alone for
    // guests and on the own page, so there it stays hidden.
    m_message->Hide();
    m_follow = addButton({.label = "Follow", .onClick = [this] { toggleFollow(); }, .section = "buttons"});
    m_followers = addButton(
        {.label = "Followers",
         .onClick = [this] { openFollowList(m_context, m_state.profileId, FollowListKind::Followers); },
         .section = "buttons"});
    m_following = addButton(
        {.label = "Following",
         .onClick = [this] { openFollowList(m_context, m_state.profileId, FollowListKind::Following); },
         .section = "buttons"});
    addButton({.label = "Playlists",
               .onClick = [this] { openPlaylists(m_context, m_state.profileId); },
               .section = "buttons"});
    m_edit = addButton(
        {.label = fromUtf8("Edit profile…"), .onClick = [this] { editOwnProfile(); }, .section = "buttons"});
    m_photo = addButton(
        {.label = fromUtf8("Profile photo…"), .onClick = [this] { showPhotoMenu(); }, .section = "buttons"});
    m_more = addButton({.label = fromUtf8("More…"), .onClick = [this] { showMore(); }, .section = "buttons"});
    m_status = addStatus({.text = "", .section = "main"});
    m_status->Hide();
    m_follow->Show(other);
    m_more->Show(other);
    // Follow and More are visible but disabled until `render` learns that the relationship is
    // known or its read has failed.
    m_follow->Enable(false);
    m_more->Enable(false);
    m_edit->Show(own);
    m_photo->Show(false);

    m_pinsList = addList({.caption = "Pinned",
                          .source = &m_pinsSource,
                          .columns = VoxletListSource::columns(),
                          .header = false,
                          .backend = kit::kDefaultBackend,
                          .section = "main",
                          .proportion = 0});
    m_pinsList->window()->SetMinSize(FromDIP(wxSize(-1, 90)));
    // The row passed in is ignored; `selectedPin` reads the selection and checks it against the
    // current items.
    m_pinsList->onActivate = [this](std::size_t) {
        if (const auto* pin = selectedPin())
            openVoxlet(m_context, *pin);
    };
    m_pinsList->onKey = [this](wxKeyEvent& event) { return onPinsKey(event); };
    m_pinsList->onContextMenu = [this](std::optional<std::size_t> row) {
        if (row)
            showPinActions();
    };
    m_pinsNote = addLabel({.text = "", .section = "main"});
    // Starts with the list, its caption and the note hidden, as there are no pins yet.
    showPins(nullptr);

    m_playbackConnection = m_context.playback->changed.connect([this] {
        if (m_pinsList)
            m_pinsList->refresh(true);
    });
    m_followConnection = m_context.followChanged.connect(
        [this](const std::string& id, const std::string& status) { onFollowChanged(id, status); });
    m_blockConnection = m_context.blockChanged.connect(
        [this](const std::string& id, bool blocked) { onBlockChanged(id, blocked); });

    // The feed is the part that grows: the summary and the pins are added with proportion 0.
    m_feed =
        new FeedView(this, m_context, FeedKind::User, own ? "Your voxlets" : "Voxlets", m_state.profileId);
    m_feed->init();
    layout.add("main", m_feed, 2, wxEXPAND, 0);

    loadProfile();
    loadPins();
    loadCounts();
    if (own)
        loadOwnPhotos();
    if (other) {
        // Set before the request and before the first `render`, so the photo is withheld and
        // Follow stays disabled from the start. The flag is not set again for later reads.
        m_state.relationshipLoading = true;
        loadRelationship();
    }
    render();
}

wxWindow* ProfileView::focusTarget() {
    return m_summary ? static_cast<wxWindow*>(m_summary) : kit::ViewPanel::focusTarget();
}

// A failed read after an earlier success keeps the loaded profile and says nothing, for instance
// when reading again after a photo change. `loadError` counts only while no profile is loaded,
// which is why it is tested together with `m_state.profile`.
void ProfileView::loadProfile() {
    m_context.api->call<sdk::models::ProfileDetailSuccessResponse>(
        sdk::profileRequest(m_state.profileId), replies().token(),
        replies().wrap([this](Result<sdk::models::ProfileDetailSuccessResponse> reply) {
            if (reply.ok())
                m_state.profile = std::move(reply.value().data);
            else if (!m_state.profile)
                m_state.loadError = reply.error().message;
            render();
            if (!m_state.loadError.empty() && !m_state.profile)
                kit::sayIfShowing(m_context, m_summary, "Couldn't load this profile: " + m_state.loadError,
                                  a11y::kInterrupt);
        }));
}

void ProfileView::loadCounts() {
    m_context.api->call<sdk::models::FollowCountsResponse>(
        sdk::followCountsRequest(m_state.profileId), replies().token(),
        replies().wrap([this](Result<sdk::models::FollowCountsResponse> reply) {
            // On failure the earlier counts stay; if there were none, the buttons read plain
            // "Followers" and "Following".
            if (reply.ok())
                m_state.counts = reply.value().data;
            render();
        }));
}

// Reads only the relationship again, which is what the failure text's "Press F5" refers to.
// `relationshipLoading` stays false, so the buttons go on answering from the last known state
// meanwhile.
void ProfileView::reload() {
    if (!isOwn() && kit::signedIn(m_context))
        loadRelationship();
}

void ProfileView::loadRelationship() {
    m_context.api->call<sdk::models::RelationshipStatusResponse>(
        sdk::relationshipRequest(m_state.profileId), replies().token(),
        replies().wrap([this](Result<sdk::models::RelationshipStatusResponse> reply) {
            // Cleared for success and failure alike; left set, it would keep Follow and More
            // disabled and the photo withheld.
            m_state.relationshipLoading = false;
            if (reply.ok()) {
                m_state.relationship = std::move(reply.value().data);
                m_state.relationshipError.clear();
            } else {
                // The relationship from an earlier read is kept, so a block already known still
                // applies after a failed refresh.
                m_state.relationshipError = reply.error().message;
            }
            render();
            showRelationshipStatus();
        }));
}

// Hides the line again once a read succeeds, so an old failure doesn't stay on the page.
void ProfileView::showRelationshipStatus() {
    const auto text = relationshipStatusText(m_state);
    if (text.empty()) {
        m_status->SetLabelText(wxString());
        setShown(m_status, false);
    } else {
        setShown(m_status, true);
        kit::reportStatus(m_context, m_status, fromUtf8(text), a11y::kInterrupt);
    }
    Layout();
}

void ProfileView::loadPins() {
    m_context.api->call<sdk::models::ProfilePinsResponse>(
        sdk::pinsRequest(m_state.profileId), replies().token(),
        replies().wrap([this](Result<sdk::models::ProfilePinsResponse> reply) {
            // The pointer leads into the reply and holds for this call only; `showPins` makes its
            // own rows from it. A failed read passes null, which clears the list and hides it.
            showPins(reply.ok() ? &reply.value().data : nullptr);
        }));
}

void ProfileView::loadOwnPhotos() {
    m_context.api->call<sdk::models::OwnProfileAvatarsResponse>(
        sdk::ownPhotosRequest(), replies().token(),
        replies().wrap([this](Result<sdk::models::OwnProfileAvatarsResponse> reply) {
            if (reply.ok())
                m_state.ownPhotos = std::move(reply.value().data);
            render();
        }));
}

// Moves the focus to the summary before hiding the control that has it, since a keyboard user
// would otherwise be left on a control that is gone.
void ProfileView::setShown(wxWindow* control, bool shown) {
    if (!control || control->IsShown() == shown)
        return;
    if (!shown && wxWindow::FindFocus() == control && m_summary)
        m_summary->SetFocus();
    control->Show(shown);
}

// `render` runs after nearly every answer, so a label that hasn't changed is not set again.
void ProfileView::setLabel(wxButton* button, const std::string& label) {
    const wxString text = fromUtf8(label);
    if (button && button->GetLabel() != text)
        button->SetLabel(text);
}

// May be called at any time after `initUi` has made the controls, and as often as needed: it reads
// `m_state` and sends no request.
void ProfileView::render() {
    const auto who = viewer();
    // Until the profile has loaded, the page keeps the title "Profile" from the constructor.
    if (m_state.profile)
        setTitle(fromUtf8(displayName()));
    updatePicture();
    if (m_summary) {
        const wxString value = fromUtf8(profileSummaryText(m_state, who, std::chrono::system_clock::now()));
        // Replacing the text only when it changed, and keeping the caret, keeps the reader's place.
        kit::replaceFieldText(*m_summary, value, m_summary->GetInsertionPoint());
        fitSummary();
    }
    const auto buttons = profileButtons(m_state, who);
    if (kit::signedIn(m_context) && !isOwn()) {
        setShown(m_follow, buttons.followShown);
        // An empty `messageShown` means no change, so the button isn't touched then.
        if (buttons.messageShown)
            setShown(m_message, *buttons.messageShown);
    }
    // A disabled button can't keep the keyboard focus, so the focus moves to the summary first.
    // The same goes for More below.
    if (!buttons.followEnabled && wxWindow::FindFocus() == m_follow && m_summary)
        m_summary->SetFocus();
    m_follow->Enable(buttons.followEnabled);
    if (!buttons.moreEnabled && wxWindow::FindFocus() == m_more && m_summary)
        m_summary->SetFocus();
    m_more->Enable(buttons.moreEnabled);
    setLabel(m_follow, buttons.followLabel);
    setLabel(m_followers, buttons.followersLabel);
    setLabel(m_following, buttons.followingLabel);
    if (isOwn())
        setShown(m_photo, buttons.photoShown);
    setLabel(m_photo, buttons.photoLabel);
    Layout();
}

// A missing summary counts as width 0 and ends at the same test as a box not yet laid out.
void ProfileView::fitSummary() {
    // Before its first layout the box has no width to wrap its text at.
    const int width = m_summary ? m_summary->GetSize().x : 0;
    if (width < FromDIP(kSummaryLeastWidthDip))
        return;
    // Stored before the height changes, so the size event caused by the new height finds the same
    // width and doesn't call this again.
    m_summaryWidth = width;
    if (kit::fitHeightToText(*m_summary, kSummaryLeastLines))
        Layout();
}

void ProfileView::updatePicture() {
    if (!m_picture)
        return;
    // Before the profile has loaded there is no reference, and the picture stays as it is.
    if (const auto ref = profilePicture(m_state))
        m_picture->show(*ref);
}

// A notice about this member changes the button at once, and the counts follow with their answer.
// A notice about somebody else matters only on the own page, where the viewer's own counts may
// have changed. On B's page, a notice about C does nothing.
void ProfileView::onFollowChanged(const std::string& id, const std::string& status) {
    if (id == m_state.profileId) {
        applyFollowNotice(m_state.relationship, status);
        render();
    }
    if (id == m_state.profileId || isOwn())
        loadCounts();
}

void ProfileView::onBlockChanged(const std::string& id, bool blocked) {
    if (id != m_state.profileId)
        return;
    if (!m_state.relationship)
        m_state.relationship.emplace();
    // The flag is set first, so the photo and the buttons change without waiting. The read that
    // follows brings the other members of the relationship, such as `can_message`, up to date.
    m_state.relationship->is_blocked = blocked;
    render();
    loadRelationship();
}

void ProfileView::toggleFollow() {
    // The button answers only once the relationship is known or its read failed (see profileButtons).
    if (!profileButtons(m_state, viewer()).followEnabled)
        return;
    // `m_state` isn't changed here; the button changes when `followChanged` reports the new status
    // to `onFollowChanged`.
    followActions::toggle(m_context, replies().token(), m_state.profileId,
                          format::followStatusOf(m_state.relationship));
}

void ProfileView::editOwnProfile() {
    if (!m_state.profile) {
        speak("Loading…", a11y::kQueue);
        return;
    }
    // The editor receives a reference to `m_state.profile`, and the callback writes the saved
    // texts into that same record while the dialog is still open. `render` then also updates the
    // title, as the name may have changed.
    editProfile(this, m_context, *m_state.profile, replies().wrap([this](const sdk::models::Profile& saved) {
        if (m_state.profile)
            applySavedProfile(*m_state.profile, saved);
        render();
    }));
}

// Built anew each time it opens, so it offers either Block or Unblock according to the current
// state.
std::unique_ptr<wxMenu> ProfileView::makeMoreMenu() {
    auto menu = std::make_unique<wxMenu>();
    if (blockedByMe(m_state)) {
        kit::appendMenuItem(*menu, fromUtf8("Un&block…"), [this] {
            blockActions::unblock(this, m_context, replies().token(), m_state.profileId, displayName(), {},
                                  ask);
        });
    } else {
        kit::appendMenuItem(*menu, fromUtf8("&Block…"), [this] {
            blockActions::block(this, m_context, replies().token(), m_state.profileId, displayName(), ask);
        });
    }
    // Always "this person", never the name, so the question reads the same for everyone.
    kit::appendMenuItem(*menu, fromUtf8("&Report…"), [this] {
        reportContent(this, m_context, replies().token(), "profile", m_state.profileId, "this person");
    });
    return menu;
}

// The button may have been pressed just before the state changed, so the rule is asked again. The
// menu is a local and lives until the popup call has returned.
void ProfileView::showMore() {
    if (!profileButtons(m_state, viewer()).moreEnabled)
        return;
    auto menu = makeMoreMenu();
    kit::popupBelow(*m_more, *menu);
}

// ----- the own photo -----

void ProfileView::showPhotoMenu() {
    // The button stays during an upload, but it only says so and opens no menu, so no second photo
    // is sent meanwhile.
    if (m_state.uploading) {
        speak("Uploading photo…", a11y::kQueue);
        return;
    }
    if (!m_state.ownPhotos)
        return;
    auto options = ownPhotoMenu(m_state);
    options.onUpload = [this] { uploadPhoto(); };
    options.onDescribe = [this] { describePhoto(); };
    options.onRemove = [this] { removePhoto(); };
    popupPhotoMenu(m_photo, options);
}

// Both reads are needed: the profile carries the photo and description for the picture and the
// summary, while the own photos carry the pending and current entries for the review lines and the
// menu.
void ProfileView::announceAndReload(const std::string& text) {
    speak(text, a11y::kQueue);
    loadProfile();
    loadOwnPhotos();
}

void ProfileView::uploadPhoto() {
    auto file = choosePhotoFile(this, *m_context.announcer);
    if (!file)
        return;
    // Set before `render`, so the button reads "Uploading photo…" while the request runs; the
    // answer clears it whether or not it succeeded.
    m_state.uploading = true;
    render();
    m_context.api->call<sdk::models::ProfileAvatarResponse>(
        sdk::uploadPhotoRequest(file->contentType, file->bytes), replies().token(),
        replies().wrap([this](Result<sdk::models::ProfileAvatarResponse> reply) {
            m_state.uploading = false;
            // A refusal can itself tell the new upload state. The code "AVATAR_UPLOADS_PAUSED"
            // sets `upload_status` to "paused", and the `render` below decides from it whether the
            // photo button stays, without another request.
            if (!reply.ok() && m_state.ownPhotos)
                if (auto state = uploadStateAfterRefusal(reply.error().code))
                    m_state.ownPhotos->upload_status = *state;
            render();
            if (!reply.ok()) {
                speak(photoErrorText(reply.error(), "The photo couldn't be uploaded. Try again."),
                      a11y::kInterrupt);
                return;
            }
            // Only the status "active" means the photo is in use already; any other status is
            // announced as sent for review.
            announceAndReload(reply.value().data.status == "active" ? "Photo updated"
                                                                    : "Photo sent for review");
        }));
}

void ProfileView::describePhoto() {
    auto text = askPhotoDescription(
        this, "What the photo shows, read out by screen readers on your profile. Leave it empty to clear it.",
        currentPhotoDescription(m_state.ownPhotos));
    // No value means stop and send nothing, whereas an empty text is a real answer that clears the
    // description.
    if (!text)
        return;
    // Kept by value for the callback, because `text` is gone by the time the answer arrives.
    const bool cleared = text->empty();
    sdk::models::UpdatePhotoDescriptionRequest body;
    body.description = *text;
    m_context.api->call<sdk::models::ProfileAvatarResponse>(
        sdk::describePhotoRequest(body), replies().token(),
        replies().wrap([this, cleared](Result<sdk::models::ProfileAvatarResponse> reply) {
            if (!reply.ok()) {
                speak(photoErrorText(reply.error(), "The description couldn't be saved. Try again."),
                      a11y::kInterrupt);
                return;
            }
            announceAndReload(cleared ? "Description cleared" : "Description saved");
        }));
}

void ProfileView::removePhoto() {
    // The question's wording depends on which photos exist, so nothing is asked before they have
    // loaded.
    if (!m_state.ownPhotos)
        return;
    const kit::QuestionOptions question{.title = "Remove your profile photo?",
                                        .message = fromUtf8(removePhotoQuestionText(*m_state.ownPhotos)),
                                        .okLabel = "Remove",
                                        .cancelLabel = "Cancel",
                                        .warning = true};
    if (!ask(this, question))
        return;
    m_context.api->call<sdk::models::DeletedResponse>(
        sdk::removePhotoRequest(), replies().token(),
        replies().wrap([this](Result<sdk::models::DeletedResponse> reply) {
            if (!reply.ok()) {
                speak(photoErrorText(reply.error(), "The photo couldn't be removed. Try again."),
                      a11y::kInterrupt);
                return;
            }
            announceAndReload("Photo removed");
        }));
}

// ----- pinned voxlets -----

void ProfileView::showPins(const sdk::models::ProfilePins* pins) {
    m_pinsSource.items.clear();
    PinRows rows;
    std::int64_t maxPins = 0;
    if (pins) {
        rows = pinRows(*pins);
        maxPins = pins->max_pins;
    }
    m_pinsSource.items = std::move(rows.rows);
    // The list follows the visible rows and the note follows the hidden ones, each by itself. With
    // two pins and both hidden, the list and its caption disappear, but the note still tells of
    // the two.
    const bool any = !m_pinsSource.items.empty();
    if (auto* caption = captionOf(m_pinsList->window()))
        caption->Show(any);
    m_pinsList->window()->Show(any);
    m_pinsList->refresh(true);
    // Selects the first row when nothing is selected, so Space and Delete have a pin to act on as
    // soon as the list gets the focus.
    if (any && !m_pinsList->selection())
        m_pinsList->select(0);
    const auto note = pinsNote(rows.hidden, maxPins);
    m_pinsNote->SetLabel(fromUtf8(note));
    m_pinsNote->Show(!note.empty());
    Layout();
}

// The pointer leads into `m_pinsSource` and holds only until `showPins` replaces the items. The
// row is checked against the count, as the selection may lie past the end of a list that has
// become shorter.
const sdk::models::Voxlet* ProfileView::selectedPin() const {
    if (!m_pinsList)
        return nullptr;
    const auto row = m_pinsList->selection();
    if (!row || *row >= m_pinsSource.count())
        return nullptr;
    return &m_pinsSource.at(*row);
}

// Returns true for a key it has used up. The transcript key must be tried first: it comes with
// Ctrl, and the next test turns away keys with modifiers. Space without a selected pin is passed
// on, while Delete on the own page counts as used even then.
bool ProfileView::onPinsKey(wxKeyEvent& event) {
    if (const auto* pin = selectedPin(); pin && handleTranscriptKey(m_context, event, *pin))
        return true;
    if (event.HasAnyModifiers())
        return false;
    if (event.GetKeyCode() == WXK_SPACE) {
        const auto* pin = selectedPin();
        if (!pin)
            return false;
        m_context.playback->playOrToggle(*pin);
        return true;
    }
    if (event.GetKeyCode() == WXK_DELETE && isOwn()) {
        unpinSelected();
        return true;
    }
    return false;
}

void ProfileView::showPinActions() {
    const auto* selected = selectedPin();
    if (!selected)
        return;
    // A copy, because a pins answer can replace the items and leave `selected` pointing at
    // nothing. Unpin takes no copy; it looks up the selection when it is chosen.
    const sdk::models::Voxlet pin = *selected;
    wxMenu menu;
    kit::appendMenuItem(menu, "&Play\tSpace", [this, pin] { m_context.playback->playOrToggle(pin); });
    kit::appendMenuItem(menu, "&Transcript\tCtrl+T", [this, pin] { openTranscript(m_context, pin); });
    if (isOwn())
        kit::appendMenuItem(menu, "&Unpin\tDelete", [this] { unpinSelected(); });
    m_pinsList->window()->PopupMenu(&menu);
}

void ProfileView::unpinSelected() {
    const auto* pin = selectedPin();
    if (!pin)
        return;
    m_context.api->call<sdk::models::PinActionResponse>(
        sdk::unpinRequest(pin->public_id), replies().token(),
        replies().wrap([this](Result<sdk::models::PinActionResponse> reply) {
            if (!reply.ok()) {
                speak("Couldn't unpin: " + reply.error().message, a11y::kInterrupt);
                return;
            }
            speak("Unpinned", a11y::kQueue);
            // Reads the pins again rather than removing the row, so the hidden count and the note
            // are renewed as well.
            loadPins();
        }));
}

// ----- the openers -----

void openProfile(app::AppContext& context, const std::string& profileId) {
    if (profileId.empty() || !context.stack)
        return;
    // The key is made from the profile id, so pages of different members have different keys. The
    // lambda captures by reference and must not be called after this function has returned.
    kit::openPage(*context.stack, kit::pageKey("profile", profileId),
                  [&] { return new ProfileView(context.stack, context, profileId); });
}

} // namespace sonvela::ui
