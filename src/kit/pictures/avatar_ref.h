#pragma once
// Whose round picture a row or page wants: the key that picks the letter avatar's colours, the names
// for its letter, and the photo address if there is one.

#include <cstdint>
#include <optional>
#include <string>

namespace sonvela::sdk::models {
struct Profile;
struct FollowListEntry;
struct FollowRequestEntry;
struct ConversationUser;
struct ConversationParticipant;
} // namespace sonvela::sdk::models

namespace sonvela::ui {

struct AvatarRef {
    std::string key;                 ///< user id or hexadecimal conversation id; empty: no letter
    std::optional<std::string> name; ///< preferred name for the letter
    std::string fallbackName;        ///< used when the name is absent or blank
    std::string photoUrl;            ///< empty when there is no photo
    bool operator==(const AvatarRef&) const = default;
};

AvatarRef avatarRefOfUser(const sdk::models::Profile& profile);
AvatarRef avatarRefOfFollow(const sdk::models::FollowListEntry& entry);
AvatarRef avatarRefOfFollowRequest(const sdk::models::FollowRequestEntry& entry);
AvatarRef avatarRefOfMember(const sdk::models::ConversationUser& user);
AvatarRef avatarRefOfParticipant(const sdk::models::ConversationParticipant& participant);
/// A conversation as a whole, keyed by its id in lower-case hexadecimal.
AvatarRef avatarRefOfConversation(std::uint64_t id, std::string title, std::optional<std::string> photoUrl);
/// The same reference without its photo: only the letter avatar is shown and no photo is fetched.
AvatarRef withoutPhoto(AvatarRef ref);

} // namespace sonvela::ui
