/*
 * Derives what the profile page and the profile card show from the state passed in, and keeps
 * nothing between calls. Small tests such as `isOwnProfile`, `blockedByMe` and `showsPhoto` feed
 * the larger answers, so the buttons, the summary and the picture agree about one state. Missing
 * optional parts are normal input, because the answers fill the state one by one.
 * `applySavedProfile` and `applyFollowNotice` are the exceptions that change a record, and the
 * caller has to draw again after them.
 */
#include "ui/profile/profile_rules.h"

#include "kit/pictures/photo_menu.h"
#include "text/people_text.h"
#include "text/time_text.h"
#include "text/voxlet_text.h"

#include <nlohmann/json.hpp>

namespace sonvela::ui {

// The test for an empty id matters: a signed-in viewer whose id is not known would otherwise match
// a state with an empty `profileId`.
bool isOwnProfile(const ProfileState& state, const Viewer& viewer) {
    return viewer.signedIn && !viewer.userId.empty() && viewer.userId == state.profileId;
}

// Says no while the relationship is loading, so the photo of someone the viewer has blocked
// doesn't appear for a moment first. After a failed first read there is no relationship, hence no
// block, and the photo shows.
bool showsPhoto(const ProfileState& state) {
    if (state.relationshipLoading)
        return false;
    return !blockedByMe(state);
}

bool blockedByMe(const ProfileState& state) {
    return state.relationship && state.relationship->is_blocked;
}

// One yes is enough: if the relationship says false and the profile says true, the answer is true.
// A missing value counts as no.
bool requiresApproval(const ProfileState& state) {
    if (state.relationship && state.relationship->require_follow_approval.value_or(false))
        return true;
    return state.profile && state.profile->require_follow_approval.value_or(false);
}

std::string profileDisplayName(const ProfileState& state) {
    if (!state.profile)
        return "this person";
    return format::nameOrHandle(state.profile->full_name, state.profile->username);
}

bool hasOwnPhoto(const ProfileState& state) {
    return state.ownPhotos && (state.ownPhotos->current || state.ownPhotos->pending);
}

ProfileButtons profileButtons(const ProfileState& state, const Viewer& viewer) {
    ProfileButtons b;
    const bool own = isOwnProfile(state, viewer);
    const bool other = !own && viewer.signedIn;
    // Known means loaded or failed, with no first read under way. For example, no relationship, a
    // stored error and `relationshipLoading` false give true, so Follow answers after a failure
    // instead of staying disabled.
    const bool known =
        (state.relationship.has_value() || !state.relationshipError.empty()) && !state.relationshipLoading;
    b.followShown = other && !blockedByMe(state);
    b.followEnabled = b.followShown && known;
    b.moreShown = other;
    b.moreEnabled = other && known;
    b.followLabel =
        format::followButtonLabel(format::followStatusOf(state.relationship), requiresApproval(state));
    b.followersLabel = state.counts ? format::followerCount(state.counts->follower_count) : "Followers";
    b.followingLabel = state.counts ? format::followingCount(state.counts->following_count) : "Following";
    // A block hides the message button, and a relationship whose `can_message` is true or missing
    // shows it. With no relationship yet, or with `can_message` false, `messageShown` stays
    // nullopt and the button keeps the state it has.
    if (blockedByMe(state))
        b.messageShown = false;
    else if (state.relationship && state.relationship->can_message.value_or(true))
        b.messageShown = true;
    b.editShown = own;
    // Needs the own photos to have loaded, so the button can't appear before their upload state is
    // known.
    b.photoShown =
        own && state.ownPhotos && isUploadOpenOrPaused(state.ownPhotos->upload_status, hasOwnPhoto(state));
    b.photoLabel = state.uploading ? "Uploading photo…" : "Profile photo…";
    return b;
}

std::string relationshipStatusText(const ProfileState& state) {
    if (state.relationshipError.empty())
        return {};
    return "Couldn't load whether you follow or block this person: " + state.relationshipError +
           ". Press F5 to try again.";
}

std::vector<std::string> photoLines(const ProfileState& state, const Viewer& viewer) {
    std::vector<std::string> lines;
    if (!isOwnProfile(state, viewer) || !state.ownPhotos)
        return lines;
    const auto& photos = *state.ownPhotos;
    // The pending line and the notice line are independent. A pending photo with the notice
    // "rejected" gives two lines, the pending one first.
    if (photos.pending)
        lines.push_back(photos.current ? "Your new photo is waiting for review. Everyone sees your current "
                                         "photo until a moderator approves it."
                                       : "Your new photo is waiting for review. Nobody else sees it until a "
                                         "moderator approves it.");
    if (photos.notice.kind == "removed")
        lines.push_back("Your photo was removed.");
    else if (photos.notice.kind == "rejected")
        lines.push_back("Your new photo wasn't approved.");
    return lines;
}

std::string profileSummaryText(const ProfileState& state, const Viewer& viewer, format::TimePoint now) {
    if (!state.profile)
        return state.loadError.empty() ? "Loading…" : "Couldn't load this profile: " + state.loadError;
    const auto& profile = *state.profile;
    format::ProfileSummaryContext input;
    input.isMe = isOwnProfile(state, viewer);
    // The description follows the same rule as the photo: it is left out while the picture is
    // withheld. One of white space alone adds no note.
    if (profile.avatar_url && profile.avatar_description && showsPhoto(state)) {
        const auto description = format::trim(*profile.avatar_description);
        if (!description.empty())
            input.notes.push_back("Profile photo: " + description);
    }
    for (auto& line : photoLines(state, viewer))
        input.notes.push_back(std::move(line));
    if (state.counts)
        input.counts = std::make_pair(state.counts->follower_count, state.counts->following_count);
    input.relationship = state.relationship;
    // The page shows the follow state on its Follow button; `cardSummaryText` has no such button
    // beside it and sets this to true.
    input.showFollowState = false;
    input.now = now;
    return format::profileSummary(profile, input);
}

std::optional<AvatarRef> profilePicture(const ProfileState& state) {
    if (!state.profile)
        return std::nullopt;
    // A withheld photo is taken out of the finished reference, so someone blocked still gets the
    // letter picture rather than none.
    auto ref = avatarRefOfUser(plainProfile(*state.profile));
    return showsPhoto(state) ? ref : withoutPhoto(std::move(ref));
}

PhotoMenuOptions ownPhotoMenu(const ProfileState& state) {
    PhotoMenuOptions options;
    if (state.ownPhotos)
        options.uploadState = state.ownPhotos->upload_status;
    options.hasPhoto = hasOwnPhoto(state);
    return options;
}

std::string removePhotoQuestionText(const sdk::models::OwnProfileAvatars& photos) {
    if (!photos.current)
        return "It's waiting for review, so nobody else has seen it.";
    return photos.pending ? "Everyone sees your initial instead. Your new photo waiting for review goes too."
                          : "Everyone sees your initial instead.";
}

std::string currentPhotoDescription(const std::optional<sdk::models::OwnProfileAvatars>& photos) {
    if (!photos)
        return {};
    // The pending photo wins even without a description: the result is then empty, not the current
    // photo's text.
    if (photos->pending)
        return photos->pending->description.value_or("");
    if (photos->current)
        return photos->current->description.value_or("");
    return {};
}

std::optional<std::string> uploadStateAfterRefusal(const std::string& code) {
    if (code == "AVATAR_UPLOADS_PAUSED")
        return "paused";
    if (code == "AVATAR_UPLOADS_CLOSED")
        return "closed";
    return std::nullopt;
}

PinRows pinRows(const sdk::models::ProfilePins& pins) {
    PinRows out;
    for (const auto& pin : pins.items) {
        // Hidden pins are counted but give no row, so `rows.size() + hidden` equals the number of
        // items. Five items with two hidden give three rows and `hidden` 2.
        if (pin.is_hidden) {
            ++out.hidden;
            continue;
        }
        // The pin's own writer and the voxlet's reader carry every shared member over.
        out.rows.push_back(nlohmann::json(pin).get<sdk::models::Voxlet>());
    }
    return out;
}

// `maxPins` is read only when something is hidden, so a caller without pins may pass 0 for both.
// With 1 and 3 the text is "1 more pinned voxlet is hidden. Your plan shows 3 pins."
std::string pinsNote(std::int64_t hidden, std::int64_t maxPins) {
    if (hidden <= 0)
        return {};
    return std::to_string(hidden) +
           (hidden == 1 ? " more pinned voxlet is hidden" : " more pinned voxlets are hidden") +
           ". Your plan shows " + format::countNoun(maxPins, "pin") + ".";
}

// A text added to the editor must be copied here too, or the page keeps showing the old one until
// the profile is read again.
void applySavedProfile(sdk::models::ProfileDetail& loaded, const sdk::models::Profile& saved) {
    loaded.username = saved.username;
    loaded.full_name = saved.full_name;
    loaded.pronouns = saved.pronouns;
    loaded.bio = saved.bio;
    loaded.website = saved.website;
}

// The members are filled by position, so this order must match the order in
// `sdk::models::Profile`. Swapping two of the same type would still compile.
sdk::models::Profile plainProfile(const sdk::models::ProfileDetail& d) {
    return {
        d.avatar_url, d.bio,     d.created_at,     d.full_name, d.id, d.pronouns, d.require_follow_approval,
        d.username,   d.website, d.who_can_message};
}

// A notice may come before the relationship has loaded, so a default record is made for it. Any
// status other than "following" clears `is_following`, while the status itself is stored as
// received.
void applyFollowNotice(std::optional<sdk::models::RelationshipStatus>& relationship,
                       const std::string& status) {
    if (!relationship)
        relationship.emplace();
    relationship->is_following = status == "following";
    relationship->follow_status = status;
}

} // namespace sonvela::ui

namespace sonvela::ui {

// An error counts only while there is no profile. Counts and relationship are passed on as they
// are, so the summary can be written before they arrive.
std::string cardSummaryText(const CardState& card, format::TimePoint now) {
    if (!card.profile)
        return card.error.empty() ? "Loading…" : "Couldn't load this profile: " + card.error;
    format::ProfileSummaryContext input;
    input.isMe = false;
    if (card.counts)
        input.counts = std::make_pair(card.counts->follower_count, card.counts->following_count);
    input.relationship = card.relationship;
    input.showFollowState = true;
    input.now = now;
    return format::profileSummary(*card.profile, input);
}

} // namespace sonvela::ui
