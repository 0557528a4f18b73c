#pragma once
// The profile page's rules without a display: which buttons show and what they read, the summary
// text, the own-photo lines and questions, the pins note, and what a saved edit changes. The page
// keeps a ProfileState and asks these after every answer.

#include "kit/pictures/avatar_ref.h"
#include "kit/pictures/photo_menu.h"
#include "sdk/models/follow.h"
#include "sdk/models/pin.h"
#include "sdk/models/profile.h"
#include "sdk/models/profile_photo.h"
#include "sdk/models/voxlet.h"
#include "text/time_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::ui {

/// What the page has loaded of one member.
struct ProfileState {
    std::string profileId;
    std::optional<sdk::models::ProfileDetail> profile;
    std::optional<sdk::models::RelationshipStatus> relationship;
    bool relationshipLoading = false;
    /// Why the last relationship read failed; empty once one succeeds. The page then works as if
    /// nobody follows or blocks anybody, and says so.
    std::string relationshipError;
    std::optional<sdk::models::FollowCounts> counts;
    std::optional<sdk::models::OwnProfileAvatars> ownPhotos;
    bool uploading = false;
    std::string loadError; ///< of a failed profile load while none is loaded
};

/// Who is looking: signed in or not, and as whom.
struct Viewer {
    bool signedIn = false;
    std::string userId;
};

/// The page is the viewer's own: the ids are equal byte for byte (a guest has no own page).
bool isOwnProfile(const ProfileState& state, const Viewer& viewer);
/// The photo may be shown: the relationship has loaded (or was never asked) and is no block.
bool showsPhoto(const ProfileState& state);
bool blockedByMe(const ProfileState& state);
/// Either the relationship or the profile says follows need approval.
bool requiresApproval(const ProfileState& state);
/// The name or handle, or "this person" before the profile has loaded.
std::string profileDisplayName(const ProfileState& state);
/// A current or pending own photo.
bool hasOwnPhoto(const ProfileState& state);

/// What the button row shows. Visibility of "edit" and "more" is settled when the page is built.
struct ProfileButtons {
    bool followShown = false;
    /// Follow and More answer only once the relationship is known, so no second follow is sent and
    /// nobody already blocked is blocked again; after a failed read they answer as for no relation.
    bool followEnabled = false;
    bool moreShown = false;
    bool moreEnabled = false;
    std::string followLabel;
    std::string followersLabel;
    std::string followingLabel;
    /// Shown, hidden, or unchanged (nullopt): the message button never hides again by itself.
    std::optional<bool> messageShown;
    bool editShown = false;
    bool photoShown = false;
    std::string photoLabel;
    bool operator==(const ProfileButtons&) const = default;
};
ProfileButtons profileButtons(const ProfileState& state, const Viewer& viewer);

/// The status line's sentence after a failed relationship read, or empty.
std::string relationshipStatusText(const ProfileState& state);

/// The summary text: the profile's, "Couldn't load this profile: …" or "Loading…".
std::string profileSummaryText(const ProfileState& state, const Viewer& viewer, format::TimePoint now);
/// The own-photo review lines of the summary; empty on others' pages.
std::vector<std::string> photoLines(const ProfileState& state, const Viewer& viewer);
/// The picture to draw: the photo when it may be shown, else the letter picture only. None before
/// the profile has loaded.
std::optional<AvatarRef> profilePicture(const ProfileState& state);

/// The photo menu's state for the own photo (callbacks left for the page to fill).
PhotoMenuOptions ownPhotoMenu(const ProfileState& state);
/// The text of the removal question for the own photo.
std::string removePhotoQuestionText(const sdk::models::OwnProfileAvatars& photos);
/// The description the describe dialog starts with: the pending photo's, else the current one's.
std::string currentPhotoDescription(const std::optional<sdk::models::OwnProfileAvatars>& photos);
/// What an upload refusal does to the upload state: "paused" or "closed" for their codes, else none.
std::optional<std::string> uploadStateAfterRefusal(const std::string& code);

/// The visible pins in the server's order as voxlets, and how many were hidden.
struct PinRows {
    std::vector<sdk::models::Voxlet> rows;
    std::int64_t hidden = 0;
};
PinRows pinRows(const sdk::models::ProfilePins& pins);
/// "2 more pinned voxlets are hidden. Your plan shows 3 pins." or empty when nothing is hidden.
std::string pinsNote(std::int64_t hidden, std::int64_t maxPins);

/// Takes the five edited texts of a saved profile into the loaded one; the rest stays as loaded.
void applySavedProfile(sdk::models::ProfileDetail& loaded, const sdk::models::Profile& saved);
/// The loaded profile as the plain profile record (the same keys, no photo description).
sdk::models::Profile plainProfile(const sdk::models::ProfileDetail& detail);

/// The relationship after a follow notice for this member.
void applyFollowNotice(std::optional<sdk::models::RelationshipStatus>& relationship,
                       const std::string& status);

} // namespace sonvela::ui

namespace sonvela::ui {

/// What the profile card has received so far.
struct CardState {
    std::optional<sdk::models::ProfileDetail> profile;
    std::optional<sdk::models::FollowCounts> counts;
    std::optional<sdk::models::RelationshipStatus> relationship;
    std::string error;
};
/// The card's text: the summary with the follow state and never " (you)", the failure, or "Loading…".
std::string cardSummaryText(const CardState& card, format::TimePoint now);

} // namespace sonvela::ui
