/*
 * Reduces five kinds of person model and whole conversations to the one AvatarRef shape the
 * picture cache takes. The person functions all pass through personRef and differ only in which id
 * becomes the key.
 */
#include "kit/pictures/avatar_ref.h"

#include "sdk/models/conversation.h"
#include "sdk/models/conversation_detail.h"
#include "sdk/models/follow.h"
#include "sdk/models/profile.h"

#include <fmt/format.h>

namespace sonvela::ui {

namespace {
// Works for any model with full_name, username and avatar_url members; a missing photo address
// becomes an empty string.
template <typename Person> AvatarRef personRef(const std::string& key, const Person& person) {
    return AvatarRef{key, person.full_name, person.username, person.avatar_url.value_or("")};
}
} // namespace

AvatarRef avatarRefOfUser(const sdk::models::Profile& p) {
    return personRef(p.id, p);
}
AvatarRef avatarRefOfFollow(const sdk::models::FollowListEntry& e) {
    return personRef(e.id, e);
}
AvatarRef avatarRefOfFollowRequest(const sdk::models::FollowRequestEntry& e) {
    return personRef(e.id, e);
}
AvatarRef avatarRefOfMember(const sdk::models::ConversationUser& u) {
    return personRef(u.user_id, u);
}
AvatarRef avatarRefOfParticipant(const sdk::models::ConversationParticipant& p) {
    return personRef(p.user_id, p);
}

// The fallback name stays empty, so a blank title gives no letter. Id 255 gives the key "ff".
AvatarRef avatarRefOfConversation(std::uint64_t id, std::string title, std::optional<std::string> photoUrl) {
    return AvatarRef{fmt::format("{:x}", id), std::move(title), std::string(),
                     std::move(photoUrl).value_or("")};
}

AvatarRef withoutPhoto(AvatarRef ref) {
    ref.photoUrl.clear();
    return ref;
}

} // namespace sonvela::ui
