// The group conversation builders, the mute bodies and the words of a group start, without a display.

#include "sdk/models/update_requests.h"
#include "sdk/requests/group_requests.h"
#include "ui/conversation_info/mute_choices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonvela::sdk {
namespace {

using nlohmann::json;

// Each builder is checked as plain data, without sending anything. An update carries only the
// fields that were set: the rename has no members_can_add in its body, and the other update has no
// name.
TEST(GroupRequests, MethodsPathsAndBodies) {
    models::UpdateGroupRequest rename;
    rename.name = "Night walkers";
    models::UpdateGroupRequest onlyAdmins;
    onlyAdmins.members_can_add = false;
    struct Case {
        Request request;
        std::string method;
        std::string path;
        std::optional<json> body;
    };
    // In nlohmann::json a braced list of pairs that each start with a string becomes an object,
    // while {"u1", "u2"} stays an array. The awkward ids are there for the path: the space in "u
    // 1" must be escaped to "%20", and a negative conversation id must keep its sign.
    const std::vector<Case> cases = {
        {addMembersRequest(101, {"u1", "u2"}), "POST", "/conversations/101/members",
         json{{"user_ids", {"u1", "u2"}}}},
        {cancelInvitationRequest(101, "u 1"), "DELETE", "/conversations/101/invitations/u%201", std::nullopt},
        {removeMemberRequest(-7, "u1"), "DELETE", "/conversations/-7/members/u1", std::nullopt},
        {setRoleRequest(101, "u1", "owner"), "PUT", "/conversations/101/members/u1/role",
         json{{"role", "owner"}}},
        {updateGroupRequest(101, rename), "PATCH", "/conversations/101", json{{"name", "Night walkers"}}},
        {updateGroupRequest(101, onlyAdmins), "PATCH", "/conversations/101",
         json{{"members_can_add", false}}},
        {leaveRequest(101), "POST", "/conversations/101/leave", std::nullopt},
        {groupPhotoDescriptionRequest(101, ""), "PATCH", "/conversations/101/photo",
         json{{"description", ""}}},
        {removeGroupPhotoRequest(101), "DELETE", "/conversations/101/photo", std::nullopt},
        // Unmuting names the key with a null: an empty object would leave the muting as it was.
        {muteConversationRequest(101, std::nullopt), "PUT", "/conversations/101/mute",
         json{{"until", nullptr}}},
        {muteConversationRequest(101, "always"), "PUT", "/conversations/101/mute", json{{"until", "always"}}},
        {muteConversationRequest(101, "2026-03-08T10:00:00Z"), "PUT", "/conversations/101/mute",
         json{{"until", "2026-03-08T10:00:00Z"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.request.method, c.method);
        EXPECT_EQ(c.request.path, c.path);
        EXPECT_TRUE(c.request.query.empty());
        // Both sides are optional, so a request without a body differs from one whose body is a
        // JSON null or an empty object.
        EXPECT_EQ(c.request.body, c.body);
        EXPECT_FALSE(c.request.refused.has_value());
    }
    // Put into the path as it stands, ".." would point one level up from the members. The builder
    // marks such a request as refused instead.
    EXPECT_TRUE(removeMemberRequest(101, "..").refused.has_value()) << "an id never moves the request";

    // The photo travels as raw bytes with its own content type, so the JSON body must stay unset.
    // The explicit length fixes how many bytes are compared.
    const auto upload = uploadGroupPhotoRequest(101, "image/png", std::string("\x89PNG", 4));
    EXPECT_EQ(upload.method, "PUT");
    EXPECT_EQ(upload.path, "/conversations/101/photo");
    EXPECT_FALSE(upload.body.has_value());
    EXPECT_EQ(upload.contentType, "image/png");
    EXPECT_EQ(upload.rawBody, std::string("\x89PNG", 4));
}

} // namespace
} // namespace sonvela::sdk

namespace sonvela::ui::conversationActions {
namespace {

// Each count that isn't zero adds one part, joined by commas in the order added, invited, not
// added. {1, 0, 1} therefore skips the middle part without leaving a gap, and three zeros give an
// empty text.
TEST(GroupStartWords, CountsInOrderWithoutZeros) {
    struct Case {
        std::size_t added, invited, notAdded;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, ""},
        {2, 1, 0, "2 added, 1 invited"},
        {1, 0, 1, "1 added, 1 couldn't be added"},
        {0, 3, 0, "3 invited"},
        {0, 0, 2, "2 couldn't be added"},
        {12, 1, 4, "12 added, 1 invited, 4 couldn't be added"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addResultText(c.added, c.invited, c.notAdded), c.text);
}

TEST(MuteChoices, TimedEndsCountFromTheMomentGiven) {
    // Ten in the morning UTC on the first of March 2026.
    const auto march1 = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours(10);
    // The loop below indexes the durations by the position of the expected ends, so the sizes must
    // match before it starts.
    ASSERT_EQ(muteDurations().size(), 3u);
    // The ends lie 1 hour, 8 hours and 7 days (168 hours) after the start: 10:00 becomes 11:00,
    // 18:00, and 10:00 on the eighth.
    const std::vector<std::string> ends = {"2026-03-01T11:00:00Z", "2026-03-01T18:00:00Z",
                                           "2026-03-08T10:00:00Z"};
    for (std::size_t i = 0; i < ends.size(); ++i)
        EXPECT_EQ(muteEndAt(march1, muteDurations()[i].hours), ends[i]) << muteDurations()[i].label;
}

} // namespace
} // namespace sonvela::ui::conversationActions
