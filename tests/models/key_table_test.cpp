// The wire shape of every conversation, message, notification, upload, follow, update-body, moderation and
// game record, as a table of keys with their kinds. From it each record gets a populated fixture (every key,
// optional ones included), which must read, write and read back unchanged, and the list of keys its writer
// must emit for a default record (the plain keys, no optional one). A key spelt one way in the reader and
// another in the writer, or a plain member declared optional, fails here.
//
// Kinds: str, i64, dbl, bool, json (raw value), jmap (object of raw values), a record's name, [kind] for an
// array, {kind} for an object of that kind; a leading ? marks an optional member.

#include "sdk/models/app_versions.h"
#include "sdk/models/bubble_pages.h"
#include "sdk/models/comment_response.h"
#include "sdk/models/conversation.h"
#include "sdk/models/conversation_actions.h"
#include "sdk/models/conversation_detail.h"
#include "sdk/models/conversation_list_response.h"
#include "sdk/models/create_requests.h"
#include "sdk/models/delete_records.h"
#include "sdk/models/empty_data.h"
#include "sdk/models/error_response.h"
#include "sdk/models/follow.h"
#include "sdk/models/game.h"
#include "sdk/models/game_catalogue.h"
#include "sdk/models/game_requests.h"
#include "sdk/models/hangout_lists.h"
#include "sdk/models/listen_tracking.h"
#include "sdk/models/message.h"
#include "sdk/models/moderation.h"
#include "sdk/models/moderation_reason.h"
#include "sdk/models/notification.h"
#include "sdk/models/reaction_toggle.h"
#include "sdk/models/subscription.h"
#include "sdk/models/suspension_response.h"
#include "sdk/models/trivia.h"
#include "sdk/models/update_requests.h"
#include "sdk/models/update_results.h"
#include "sdk/models/upload.h"
#include "sdk/models/user_settings_response.h"
#include "sdk/models/voxlet_transcript.h"
#include "sdk/models/zone_list.h"

#include "sdk/model_fields.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace sonvela::sdk::models;
using nlohmann::json;

// One key of a record as it stands on the wire. The kind is a small string grammar that the
// helpers below take apart: "?[TranscriptWord]" loses its mark in bare(), its brackets in
// sample(), and what remains is looked up with findShape().
struct Key {
    // Must match the wire spelling letter for letter, which is not uniform across records:
    // audioFileId and partNumber stand beside duration_sec. The fixture uses this text as its
    // object key, and sample() derives the value from it.
    std::string name;
    // A word that is none of the leaf kinds is taken for a record name. A misspelt leaf such as
    // "i32" is therefore not rejected here: findShape() returns null for it and foreignSample()
    // supplies an empty object, which surfaces later as a failed read or a lost key.
    std::string kind;
};

// Holds the C++ type of a record behind three std::function members, so that records of unrelated
// types can sit in one vector and be looked up by name at run time. Nothing outside shape() needs
// to know the type.
struct Shape {
    // Serves as lookup name, as the kind other records use to nest this one, and as the test's
    // parameter and visible name. It must therefore be unique, and made of letters, digits and
    // underscores, which is what GoogleTest accepts in a test name.
    std::string record;
    // Listed in declaration order. The fixture doesn't depend on that order, because the JSON
    // object sorts its keys, but breakNestedLeaf() breaks the first leaf it meets in this order.
    std::vector<Key> keys;
    /// Reads a value into a default record and writes it back.
    std::function<json(const json&)> readWrite;
    /// Reads a value twice (once from the first write) and says whether both reads compare equal and
    /// differ from a default record.
    std::function<bool(const json&)> stable;
    // Used in two ways: its keys are checked against the plain keys of the table, and its whole
    // value is what a nested record must write after it was read from something that is no object.
    std::function<json()> writeDefault;
};

// T cannot be deduced from the arguments, so each entry names the type and repeats it as text.
// Nothing compares the two, and they have to be kept in step by hand. T must be default
// constructible, comparable with == and !=, and convertible to and from json.
template <typename T> Shape shape(std::string record, std::vector<Key> keys) {
    return Shape{std::move(record), std::move(keys), [](const json& in) { return json(in.get<T>()); },
                 [](const json& in) {
                     // The first read takes the fixture as it came. The second takes what the
                     // first one writes, so a member that the writer drops or puts under another
                     // key comes back at its default and makes the two differ.
                     const T first = in.get<T>();
                     const T second = json(first).get<T>();
                     // Equality alone would also hold for a reader that fills nothing, since two
                     // default records are equal; the second half rules that out. in.empty()
                     // excuses records without keys, such as EmptyData, whose fixture is {} and
                     // which can't differ from a default.
                     return first == second && (first != T{} || in.empty());
                 },
                 [] { return json(T{}); }};
}

// Returns the one shared table. It is built on the first call, so the helpers can be used while
// test parameters are being collected, without depending on the order in which globals are set up.
const std::vector<Shape>& shapes() {
    // An entry here is enough to give a record the KeyTable tests, and the NestedKeyTable ones as
    // well if it nests a listed record with a breakable leaf. The table can't refer to another
    // shape's keys, so GameView and GameViewBase both spell out the eleven they share. A key added
    // to one such record has to be added to the others that carry it.
    static const std::vector<Shape> all = {
        // reaction_toggle.h
        shape<ToggleReaction>("ToggleReaction", {{"action", "str"}, {"reaction_type", "?str"}}),
        shape<ToggleReactionRequest>("ToggleReactionRequest", {{"reaction_type", "str"}}),
        shape<ToggleReactionResponse>("ToggleReactionResponse",
                                      {{"data", "ToggleReaction"}, {"success", "bool"}}),
        // listen_tracking.h
        shape<TrackListen>("TrackListen", {{"session_id", "str"}}),
        shape<TrackListenRequest>("TrackListenRequest", {{"completed", "bool"},
                                                         {"country", "?str"},
                                                         {"duration_seconds", "dbl"},
                                                         {"platform", "?str"},
                                                         {"voxlet_id", "str"},
                                                         {"ref_source", "?str"}}),
        shape<TrackListenResponse>("TrackListenResponse", {{"data", "TrackListen"}, {"success", "bool"}}),
        shape<TrackShare>("TrackShare", {{"ok", "bool"}}),
        shape<TrackShareRequest>("TrackShareRequest", {{"channel", "?str"},
                                                       {"country", "?str"},
                                                       {"entity_id", "str"},
                                                       {"entity_type", "str"},
                                                       {"ip_hash", "?str"},
                                                       {"is_bot", "?bool"},
                                                       {"outcome", "?str"},
                                                       {"platform", "?str"},
                                                       {"session_id", "?str"},
                                                       {"t", "?str"}}),
        shape<TrackShareResponse>("TrackShareResponse", {{"data", "TrackShare"}, {"success", "bool"}}),
        // voxlet_transcript.h
        shape<TranscriptWord>("TranscriptWord", {{"start", "dbl"}, {"w", "str"}}),
        shape<Transcript>("Transcript", {{"detected_class", "?str"},
                                         {"duration_seconds", "?dbl"},
                                         {"language", "?str"},
                                         {"skip_reason", "?str"},
                                         {"speech_ratio", "?dbl"},
                                         {"status", "str"},
                                         {"text", "?str"},
                                         {"text_display", "?str"},
                                         {"transcribed_at", "?str"},
                                         {"words", "?[TranscriptWord]"}}),
        shape<TranscriptResponse>("TranscriptResponse", {{"data", "Transcript"}, {"success", "bool"}}),
        // suspension_response.h
        shape<SuspensionStatusResponse>("SuspensionStatusResponse",
                                        {{"data", "SuspensionStatus"}, {"success", "bool"}}),
        // update_requests.h
        shape<UpdateAccountRequest>("UpdateAccountRequest", {{"bio", "?str"},
                                                             {"email", "?str"},
                                                             {"full_name", "?str"},
                                                             {"pronouns", "?str"},
                                                             {"username", "?str"}}),
        shape<UpdateBubbleRequest>("UpdateBubbleRequest",
                                   {{"description", "?str"}, {"name", "?str"}, {"visibility", "?str"}}),
        shape<UpdateBubbleNotificationsRequest>("UpdateBubbleNotificationsRequest",
                                                {{"notify_new_posts", "bool"}}),
        shape<UpdateCommentRequest>("UpdateCommentRequest", {{"text_content", "str"}}),
        shape<UpdateEmailRequest>("UpdateEmailRequest", {{"email", "str"}}),
        shape<UpdateFollowNotificationsRequest>("UpdateFollowNotificationsRequest",
                                                {{"notify_new_voxlets", "bool"}}),
        shape<UpdateGroupRequest>("UpdateGroupRequest", {{"members_can_add", "?bool"}, {"name", "?str"}}),
        shape<UpdateGrantRequest>("UpdateGrantRequest", {{"grant", "bool"}, {"target_profile_id", "str"}}),
        shape<UpdateHangoutRequest>(
            "UpdateHangoutRequest",
            {{"description", "?str"}, {"pin_until", "?str"}, {"title", "?str"}, {"visibility", "?str"}}),
        shape<UpdateMemberRoleRequest>("UpdateMemberRoleRequest",
                                       {{"role", "str"}, {"target_profile_id", "str"}}),
        shape<UpdateMessageRequest>("UpdateMessageRequest", {{"text_content", "str"}}),
        shape<UpdatePhotoDescriptionRequest>("UpdatePhotoDescriptionRequest", {{"description", "?str"}}),
        shape<UpdatePlaylistRequest>("UpdatePlaylistRequest",
                                     {{"description", "?str"}, {"name", "?str"}, {"visibility", "?str"}}),
        shape<UpdateProfileRequest>("UpdateProfileRequest", {{"bio", "?str"},
                                                             {"full_name", "?str"},
                                                             {"pronouns", "?str"},
                                                             {"require_follow_approval", "?bool"},
                                                             {"username", "?str"},
                                                             {"website", "?str"},
                                                             {"who_can_message", "?str"}}),
        shape<UpdateVoxletRequest>("UpdateVoxletRequest", {{"content_type_key", "?str"},
                                                           {"description", "?str"},
                                                           {"is_ai", "?bool"},
                                                           {"is_explicit", "?bool"},
                                                           {"slug", "?str"},
                                                           {"status", "?str"},
                                                           {"title", "?str"},
                                                           {"visibility", "?str"},
                                                           {"zone_slug", "?str"}}),
        shape<UpdateStatusRequest>("UpdateStatusRequest", {{"status", "str"}}),
        shape<UpdateSettingRequest>("UpdateSettingRequest", {{"value", "json"}}),
        shape<UnmuteSubscriptionRequest>("UnmuteSubscriptionRequest", {}),
        // update_results.h
        shape<UnreadCount>("UnreadCount", {{"unread_count", "i64"}}),
        shape<UnreadCountResponse>("UnreadCountResponse", {{"data", "UnreadCount"}, {"success", "bool"}}),
        shape<MembershipChangeResponse>("MembershipChangeResponse",
                                        {{"data", "MembershipChange"}, {"success", "bool"}}),
        shape<MembershipChange>("MembershipChange", {{"membership", "HangoutMembership"}, {"ok", "bool"}}),
        shape<MembershipStatusResponse>("MembershipStatusResponse",
                                        {{"data", "MembershipStatus"}, {"success", "bool"}}),
        shape<MembershipStatus>("MembershipStatus", {{"is_member", "bool"}, {"role", "?str"}}),
        shape<UsernameAvailability>("UsernameAvailability", {{"available", "bool"}, {"username", "str"}}),
        shape<UsernameAvailabilityResponse>("UsernameAvailabilityResponse",
                                            {{"data", "UsernameAvailability"}, {"success", "bool"}}),
        // user_settings_response.h
        shape<UserSettingsResponse>("UserSettingsResponse", {{"data", "[UserSetting]"}, {"success", "bool"}}),
        // app_versions.h
        shape<AppVersions>("AppVersions", {{"android", "PlatformVersion"}, {"ios", "PlatformVersion"}}),
        shape<AppVersionsResponse>("AppVersionsResponse", {{"data", "AppVersions"}, {"success", "bool"}}),
        // zone_list.h
        shape<Zone>("Zone", {{"allowedContentTypes", "[ContentType]"},
                             {"can_post", "?bool"},
                             {"description", "?str"},
                             {"name", "str"},
                             {"slug", "str"}}),
        shape<ZoneResponse>("ZoneResponse", {{"data", "Zone"}, {"success", "bool"}}),
        shape<ZonesList>("ZonesList", {{"pagination", "ZonesPagination"}, {"zones", "[Zone]"}}),
        shape<ZonesListResponse>("ZonesListResponse", {{"data", "ZonesList"}, {"success", "bool"}}),
        // trivia.h
        shape<TriviaQuestion>("TriviaQuestion", {{"category", "str"},
                                                 {"correct", "str"},
                                                 {"created_at", "str"},
                                                 {"difficulty", "str"},
                                                 {"flags", "TriviaQuestionFlags"},
                                                 {"id", "i64"},
                                                 {"incorrect", "[str]"},
                                                 {"license", "str"},
                                                 {"question", "str"},
                                                 {"reference", "?str"},
                                                 {"reference_quote", "?str"},
                                                 {"reviewed_at", "?str"},
                                                 {"source", "str"},
                                                 {"status", "str"},
                                                 {"times_asked", "i64"},
                                                 {"times_correct", "i64"}}),
        shape<TriviaQuestionFlags>("TriviaQuestionFlags", {{"ambiguous", "i64"},
                                                           {"offensive", "i64"},
                                                           {"other", "i64"},
                                                           {"outdated", "i64"},
                                                           {"wrong_answer", "i64"}}),
        shape<TriviaQuestionResponse>("TriviaQuestionResponse",
                                      {{"data", "TriviaQuestion"}, {"success", "bool"}}),
        shape<TriviaQuestionsResponse>("TriviaQuestionsResponse",
                                       {{"data", "TriviaQuestionsPage"}, {"success", "bool"}}),
        shape<TriviaQuestionsPage>(
            "TriviaQuestionsPage",
            {{"has_more", "bool"}, {"items", "[TriviaQuestion]"}, {"next_cursor", "?str"}}),
        shape<TriviaQuestionUpdateRequest>("TriviaQuestionUpdateRequest", {{"category", "?str"},
                                                                           {"correct", "?str"},
                                                                           {"difficulty", "?str"},
                                                                           {"incorrect", "?[str]"},
                                                                           {"question", "?str"},
                                                                           {"status", "str"}}),
        // conversation.h
        shape<ConversationUser>(
            "ConversationUser",
            {{"avatar_url", "?str"}, {"full_name", "?str"}, {"user_id", "str"}, {"username", "str"}}),
        shape<LastMessage>("LastMessage", {{"created_at", "str"},
                                           {"duration_seconds", "?i64"},
                                           {"from_blocked", "bool"},
                                           {"id", "i64"},
                                           {"kind", "str"},
                                           {"preview", "?str"},
                                           {"sender_display_name", "str"},
                                           {"sender_id", "str"},
                                           {"system_text", "?str"}}),
        shape<ConversationListItem>("ConversationListItem", {{"id", "i64"},
                                                             {"last_message", "LastMessage"},
                                                             {"muted_until", "?str"},
                                                             {"other_participants", "[ConversationUser]"},
                                                             {"photo_url", "?str"},
                                                             {"title", "str"},
                                                             {"type", "str"},
                                                             {"unread_count", "i64"},
                                                             {"updated_at", "str"}}),
        shape<GroupPhoto>(
            "GroupPhoto",
            {{"description", "?str"}, {"public_id", "str"}, {"status", "str"}, {"url", "?str"}}),
        shape<PhotoNotice>("PhotoNotice", {{"decided_at", "str"}, {"kind", "str"}}),
        // conversation_detail.h
        shape<ConversationParticipant>("ConversationParticipant", {{"avatar_url", "?str"},
                                                                   {"full_name", "?str"},
                                                                   {"joined_at", "str"},
                                                                   {"role", "str"},
                                                                   {"user_id", "str"},
                                                                   {"username", "str"}}),
        shape<ConversationInvitation>("ConversationInvitation", {{"created_at", "str"},
                                                                 {"expires_at", "str"},
                                                                 {"invited_by", "?ConversationUser"},
                                                                 {"user", "ConversationUser"}}),
        shape<ConversationDetail>("ConversationDetail", {{"created_at", "str"},
                                                         {"creator", "?Profile"},
                                                         {"id", "i64"},
                                                         {"invitations", "[ConversationInvitation]"},
                                                         {"is_messaging_blocked", "bool"},
                                                         {"managed", "bool"},
                                                         {"members_can_add", "bool"},
                                                         {"muted_until", "?str"},
                                                         {"my_last_read_at", "?str"},
                                                         {"my_pending_photo", "?GroupPhoto"},
                                                         {"my_photo_notice", "PhotoNotice"},
                                                         {"my_role", "?str"},
                                                         {"name", "?str"},
                                                         {"participants", "[ConversationParticipant]"},
                                                         {"photo_description", "?str"},
                                                         {"photo_url", "?str"},
                                                         {"type", "str"}}),
        shape<ConversationDetailResponse>("ConversationDetailResponse",
                                          {{"data", "ConversationDetail"}, {"success", "bool"}}),
        shape<GroupInvitation>("GroupInvitation", {{"conversation_id", "i64"},
                                                   {"created_at", "str"},
                                                   {"expires_at", "str"},
                                                   {"invited_by", "?ConversationUser"},
                                                   {"member_count", "i64"},
                                                   {"members", "[ConversationUser]"},
                                                   {"name", "?str"},
                                                   {"photo_description", "?str"},
                                                   {"photo_url", "?str"}}),
        shape<MyGroupInvitations>("MyGroupInvitations", {{"items", "[GroupInvitation]"}}),
        shape<MyGroupInvitationsResponse>("MyGroupInvitationsResponse",
                                          {{"data", "MyGroupInvitations"}, {"success", "bool"}}),
        // conversation_list_response.h
        shape<ListConversationsResponse>("ListConversationsResponse",
                                         {{"data", "ConversationsPage"}, {"success", "bool"}}),
        // conversation_actions.h
        shape<CreateConversationRequest>("CreateConversationRequest",
                                         {{"initial_message", "?CreateConversationInitialMessage"},
                                          {"name", "?str"},
                                          {"participant_ids", "[str]"},
                                          {"type", "str"}}),
        shape<CreateConversationInitialMessage>("CreateConversationInitialMessage",
                                                {{"audio_file_id", "?str"}, {"text_content", "?str"}}),
        shape<CreateConversationResponse>("CreateConversationResponse",
                                          {{"data", "CreateConversation"}, {"success", "bool"}}),
        shape<CreateConversation>("CreateConversation", {{"added", "?[str]"},
                                                         {"conversation", "ConversationDetail"},
                                                         {"initial_message", "?CreateConversationMessageRef"},
                                                         {"invited", "?[str]"},
                                                         {"not_added", "?[str]"}}),
        shape<CreateConversationMessageRef>("CreateConversationMessageRef", {{"id", "i64"}}),
        shape<MuteConversationRequest>("MuteConversationRequest", {{"until", "?str"}}),
        shape<MuteConversationResponse>("MuteConversationResponse",
                                        {{"data", "MuteConversation"}, {"success", "bool"}}),
        shape<MuteConversation>("MuteConversation", {{"muted_until", "?str"}}),
        shape<MarkReadResponse>("MarkReadResponse", {{"data", "MarkRead"}, {"success", "bool"}}),
        shape<MarkRead>("MarkRead", {{"last_read_at", "str"}}),
        shape<MarkAllReadResponse>("MarkAllReadResponse", {{"data", "MarkAllRead"}, {"success", "bool"}}),
        shape<MarkAllRead>("MarkAllRead", {{"marked_count", "i64"}}),
        shape<MuteSubscriptionRequest>("MuteSubscriptionRequest", {{"until", "?str"}}),
        // message.h
        shape<Message>("Message", {{"content", "MessageContent"},
                                   {"conversation_id", "i64"},
                                   {"created_at", "str"},
                                   {"from_blocked", "bool"},
                                   {"id", "i64"},
                                   {"is_edited", "bool"},
                                   {"parent_message_id", "?i64"},
                                   {"replied_to", "?MessageRepliedTo"},
                                   {"reply_count", "i64"},
                                   {"sender", "Profile"},
                                   {"system", "MessageSystemEvent"},
                                   {"updated_at", "?str"}}),
        shape<MessageContent>("MessageContent",
                              {{"text", "?str"}, {"type", "str"}, {"duration_seconds", "?i64"}}),
        shape<MessageRepliedTo>("MessageRepliedTo",
                                {{"author", "Profile"}, {"content_preview", "str"}, {"id", "i64"}}),
        shape<MessageSystemEvent>("MessageSystemEvent", {{"actor_id", "str"},
                                                         {"members_can_add", "?bool"},
                                                         {"name", "?str"},
                                                         {"new_owner_id", "?str"},
                                                         {"role", "?str"},
                                                         {"target_ids", "[str]"},
                                                         {"text", "str"},
                                                         {"type", "str"}}),
        shape<MessagesPage>("MessagesPage",
                            {{"has_more", "bool"}, {"items", "[Message]"}, {"next_cursor", "?str"}}),
        shape<ListMessagesResponse>("ListMessagesResponse", {{"data", "MessagesPage"}, {"success", "bool"}}),
        shape<MessageSuccessResponse>("MessageSuccessResponse", {{"data", "Message"}, {"success", "bool"}}),
        shape<CreateMessageRequest>(
            "CreateMessageRequest",
            {{"audio_file_id", "?str"}, {"parent_message_id", "?i64"}, {"text_content", "?str"}}),
        shape<MessageItemsPage>("MessageItemsPage",
                                {{"has_more", "bool"}, {"items", "[Message]"}, {"next_cursor", "?str"}}),
        shape<ListMessageItemsResponse>("ListMessageItemsResponse",
                                        {{"data", "MessageItemsPage"}, {"success", "bool"}}),
        // notification.h
        shape<NotificationList>("NotificationList", {{"items", "[Notification]"},
                                                     {"limit", "i64"},
                                                     {"offset", "i64"},
                                                     {"total", "i64"},
                                                     {"unread_count", "i64"}}),
        shape<Notification>("Notification", {{"actors", "[Profile]"},
                                             {"id", "str"},
                                             {"read_at", "?str"},
                                             {"target", "NotificationTarget"},
                                             {"target_entities", "NotificationTargetEntities"},
                                             {"type", "str"},
                                             {"updated_at", "str"}}),
        shape<NotificationTarget>("NotificationTarget",
                                  {{"id", "str"}, {"preview", "?NotificationPreview"}, {"type", "str"}}),
        shape<NotificationTargetEntities>(
            "NotificationTargetEntities",
            {{"bubble", "?Bubble"}, {"comment", "?Comment"}, {"voxlet", "?Voxlet"}}),
        shape<NotificationPreview>("NotificationPreview",
                                   {{"author", "?Profile"}, {"snippet", "?str"}, {"title", "?str"}}),
        shape<NotificationActionResponse>("NotificationActionResponse",
                                          {{"data", "ActionResult"}, {"success", "bool"}}),
        // hangout_lists.h
        shape<ListHangoutsResponse>("ListHangoutsResponse", {{"data", "HangoutList"}, {"success", "bool"}}),
        shape<HangoutList>("HangoutList",
                           {{"hangouts", "[HangoutInfo]"}, {"pagination", "HangoutListPagination"}}),
        shape<HangoutListPagination>("HangoutListPagination",
                                     {{"count", "i64"}, {"limit", "i64"}, {"offset", "i64"}}),
        shape<ListHangoutStateResponse>("ListHangoutStateResponse",
                                        {{"data", "HangoutParticipants"}, {"success", "bool"}}),
        shape<HangoutParticipants>("HangoutParticipants", {{"participants", "[HangoutParticipant]"}}),
        shape<ListMembershipsResponse>("ListMembershipsResponse",
                                       {{"data", "HangoutMemberships"}, {"success", "bool"}}),
        shape<HangoutMemberships>("HangoutMemberships", {{"memberships", "[Membership]"}}),
        shape<Membership>("Membership", {{"created_at", "str"},
                                         {"hangout_id", "str"},
                                         {"profile", "Profile"},
                                         {"profile_id", "str"},
                                         {"role", "str"}}),
        shape<ListHangoutRequestsResponse>("ListHangoutRequestsResponse",
                                           {{"data", "HangoutRequests"}, {"success", "bool"}}),
        shape<HangoutRequests>("HangoutRequests", {{"requests", "[HangoutRequest]"}}),
        // bubble_pages.h
        shape<MyBubblesPage>("MyBubblesPage",
                             {{"has_more", "bool"}, {"items", "[Bubble]"}, {"next_cursor", "?str"}}),
        shape<ListMyBubblesResponse>("ListMyBubblesResponse",
                                     {{"data", "MyBubblesPage"}, {"success", "bool"}}),
        shape<MyBubbleInvitesPage>("MyBubbleInvitesPage",
                                   {{"has_more", "bool"}, {"items", "[Bubble]"}, {"next_cursor", "?str"}}),
        shape<ListMyBubbleInvitesResponse>("ListMyBubbleInvitesResponse",
                                           {{"data", "MyBubbleInvitesPage"}, {"success", "bool"}}),
        // create_requests.h
        shape<CreateHangoutRequest>(
            "CreateHangoutRequest",
            {{"description", "?str"}, {"pin_until", "?str"}, {"title", "str"}, {"visibility", "?str"}}),
        shape<CreateBubbleRequest>("CreateBubbleRequest",
                                   {{"description", "?str"}, {"name", "str"}, {"visibility", "?str"}}),
        shape<CreateVoxletRequest>("CreateVoxletRequest", {{"audio_file_id", "str"},
                                                           {"bubble_id", "?str"},
                                                           {"content_type_key", "?str"},
                                                           {"description", "?str"},
                                                           {"is_ai", "?bool"},
                                                           {"is_explicit", "?bool"},
                                                           {"slug", "?str"},
                                                           {"status", "?str"},
                                                           {"title", "str"},
                                                           {"visibility", "?str"},
                                                           {"zone_slug", "?str"}}),
        shape<CreateCommentRequest>(
            "CreateCommentRequest",
            {{"audio_file_id", "?str"}, {"parent_comment_id", "?str"}, {"text_content", "?str"}}),
        shape<CreatePlaylistRequest>("CreatePlaylistRequest",
                                     {{"description", "?str"}, {"name", "str"}, {"visibility", "?str"}}),
        shape<CreateReportRequest>("CreateReportRequest", {{"evidence_urls", "?[str]"},
                                                           {"free_text", "?str"},
                                                           {"reason_id", "i64"},
                                                           {"target_id", "str"},
                                                           {"target_type", "str"}}),
        // upload.h
        shape<CreateUploadRequest>("CreateUploadRequest", {{"bytes", "i64"},
                                                           {"duration_sec", "?dbl"},
                                                           {"filename", "str"},
                                                           {"mime", "str"},
                                                           {"sha256", "?str"}}),
        shape<CreateUpload>("CreateUpload", {{"audioFileId", "str"},
                                             {"expiresAt", "i64"},
                                             {"objectKey", "str"},
                                             {"putUrl", "?str"},
                                             {"strategy", "str"},
                                             {"partSize", "?i64"},
                                             {"uploadId", "?str"}}),
        shape<CreateUploadResponse>("CreateUploadResponse", {{"data", "CreateUpload"}, {"success", "bool"}}),
        shape<MultipartUpload>("MultipartUpload", {{"audioFileId", "str"},
                                                   {"expiresAt", "i64"},
                                                   {"objectKey", "str"},
                                                   {"partSize", "i64"},
                                                   {"strategy", "str"},
                                                   {"uploadId", "str"}}),
        shape<UploadedPart>("UploadedPart", {{"etag", "str"}, {"partNumber", "i64"}}),
        shape<CompleteUploadRequest>("CompleteUploadRequest", {{"audioFileId", "str"},
                                                               {"bytes", "i64"},
                                                               {"duration_sec", "?dbl"},
                                                               {"mime", "str"},
                                                               {"objectKey", "str"},
                                                               {"parts", "?[UploadedPart]"},
                                                               {"sha256", "?str"},
                                                               {"uploadId", "?str"}}),
        shape<CompleteUpload>("CompleteUpload", {{"audioFileId", "str"}, {"status", "str"}}),
        shape<CompleteUploadResponse>("CompleteUploadResponse",
                                      {{"data", "CompleteUpload"}, {"success", "bool"}}),
        // subscription.h
        shape<MySubscription>("MySubscription", {{"cooldown_seconds", "i64"},
                                                 {"expires_at", "?str"},
                                                 {"max_bubbles", "i64"},
                                                 {"max_duration_seconds", "i64"},
                                                 {"max_pins", "i64"},
                                                 {"max_playlist_items", "i64"},
                                                 {"max_playlists", "i64"},
                                                 {"max_private_bubbles", "i64"},
                                                 {"max_url_import_duration_seconds", "?i64"},
                                                 {"plan_name", "str"},
                                                 {"plan_slug", "str"},
                                                 {"url_import_cooldown_seconds", "i64"},
                                                 {"url_imports_per_day", "i64"}}),
        shape<MySubscriptionResponse>("MySubscriptionResponse",
                                      {{"data", "MySubscription"}, {"success", "bool"}}),
        // follow.h
        shape<FollowActionResponse>("FollowActionResponse", {{"data", "ActionResult"}, {"success", "bool"}}),
        shape<FollowCounts>("FollowCounts", {{"follower_count", "i64"}, {"following_count", "i64"}}),
        shape<FollowCountsResponse>("FollowCountsResponse", {{"data", "FollowCounts"}, {"success", "bool"}}),
        shape<FollowCreateResult>("FollowCreateResult", {{"success", "bool"}, {"follow_status", "str"}}),
        shape<FollowCreateResultResponse>("FollowCreateResultResponse",
                                          {{"data", "FollowCreateResult"}, {"success", "bool"}}),
        shape<FollowList>(
            "FollowList",
            {{"items", "[FollowListEntry]"}, {"limit", "i64"}, {"offset", "i64"}, {"total", "i64"}}),
        shape<FollowListEntry>("FollowListEntry", {{"avatar_url", "?str"},
                                                   {"bio", "?str"},
                                                   {"created_at", "str"},
                                                   {"full_name", "?str"},
                                                   {"id", "str"},
                                                   {"pronouns", "?str"},
                                                   {"require_follow_approval", "?bool"},
                                                   {"username", "str"},
                                                   {"website", "?str"},
                                                   {"who_can_message", "?str"},
                                                   {"follow_status", "?str"},
                                                   {"is_following", "?bool"}}),
        shape<FollowListResponse>("FollowListResponse", {{"data", "FollowList"}, {"success", "bool"}}),
        shape<FollowRequestList>(
            "FollowRequestList",
            {{"items", "[FollowRequestEntry]"}, {"limit", "i64"}, {"offset", "i64"}, {"total", "i64"}}),
        shape<FollowRequestEntry>("FollowRequestEntry", {{"avatar_url", "?str"},
                                                         {"bio", "?str"},
                                                         {"created_at", "str"},
                                                         {"full_name", "?str"},
                                                         {"id", "str"},
                                                         {"pronouns", "?str"},
                                                         {"require_follow_approval", "?bool"},
                                                         {"username", "str"},
                                                         {"website", "?str"},
                                                         {"who_can_message", "?str"},
                                                         {"requested_at", "str"}}),
        shape<FollowRequestListResponse>("FollowRequestListResponse",
                                         {{"data", "FollowRequestList"}, {"success", "bool"}}),
        shape<FollowState>(
            "FollowState",
            {{"follow_status", "?str"}, {"is_following", "bool"}, {"notify_new_voxlets", "?bool"}}),
        shape<FollowStateResponse>("FollowStateResponse", {{"data", "FollowState"}, {"success", "bool"}}),
        shape<FollowProfileRequest>("FollowProfileRequest", {{"notify_new_voxlets", "?bool"}}),
        // comment_response.h
        shape<CommentSuccessResponse>("CommentSuccessResponse", {{"data", "Comment"}, {"success", "bool"}}),
        // delete_records.h
        shape<DeleteAccountRequest>("DeleteAccountRequest", {{"pin", "str"}}),
        shape<Deleted>("Deleted", {{"deleted", "bool"}}),
        shape<DeletedResponse>("DeletedResponse", {{"data", "Deleted"}, {"success", "bool"}}),
        shape<DeleteResult>("DeleteResult", {{"deleted_at", "str"}}),
        shape<DeletedEntity>("DeletedEntity", {{"entity", "str"}, {"id", "i64"}, {"reason", "str"}}),
        shape<DeleteResultResponse>("DeleteResultResponse", {{"data", "DeleteResult"}, {"success", "bool"}}),
        // moderation.h
        shape<ModerationAction>("ModerationAction", {{"action", "str"},
                                                     {"action_reason", "?str"},
                                                     {"actor", "Profile"},
                                                     {"created_at", "str"},
                                                     {"id", "str"},
                                                     {"metadata", "jmap"},
                                                     {"report_id", "str"}}),
        shape<ListModerationActionsResponse>("ListModerationActionsResponse",
                                             {{"data", "[ModerationAction]"}, {"success", "bool"}}),
        shape<CreateModerationActionRequest>("CreateModerationActionRequest",
                                             {{"action", "str"}, {"reason", "?str"}}),
        shape<CreateModerationActionResponse>("CreateModerationActionResponse",
                                              {{"data", "ModerationAction"}, {"success", "bool"}}),
        shape<ReportNote>("ReportNote", {{"author", "Profile"},
                                         {"created_at", "str"},
                                         {"id", "str"},
                                         {"note", "str"},
                                         {"report_id", "str"}}),
        shape<ListReportNotesResponse>("ListReportNotesResponse",
                                       {{"data", "[ReportNote]"}, {"success", "bool"}}),
        shape<CreateReportNoteRequest>("CreateReportNoteRequest", {{"note", "str"}}),
        shape<CreateReportNoteResponse>("CreateReportNoteResponse",
                                        {{"data", "ReportNote"}, {"success", "bool"}}),
        shape<CreateBanRequest>("CreateBanRequest", {{"reason_slug", "str"},
                                                     {"reason_text", "?str"},
                                                     {"report_id", "?i64"},
                                                     {"soft_delete_content", "?bool"},
                                                     {"user_id", "str"}}),
        shape<CreateBanResponse>("CreateBanResponse", {{"data", "Ban"}, {"success", "bool"}}),
        shape<ModeratorStatus>("ModeratorStatus", {{"is_moderator", "bool"}, {"role", "str"}}),
        shape<ModeratorStatusResponse>("ModeratorStatusResponse",
                                       {{"data", "ModeratorStatus"}, {"success", "bool"}}),
        shape<ModeratedCommentDeletionInfo>(
            "ModeratedCommentDeletionInfo",
            {{"delete_reason", "?str"}, {"deleted_at", "?str"}, {"deleted_by", "?str"}}),
        shape<ModeratedComment>("ModeratedComment", {{"author_id", "str"},
                                                     {"created_at", "str"},
                                                     {"deletion_info", "?ModeratedCommentDeletionInfo"},
                                                     {"id", "str"},
                                                     {"public_id", "str"},
                                                     {"voxlet_id", "str"},
                                                     {"voxlet_public_id", "str"},
                                                     {"text_content", "?str"}}),
        shape<ModeratedMessage>("ModeratedMessage", {{"conversation_id", "str"},
                                                     {"created_at", "str"},
                                                     {"deletion_info", "?ModeratedMessageDeletionInfo"},
                                                     {"id", "str"},
                                                     {"sender_id", "str"},
                                                     {"text_content", "?str"}}),
        shape<ModeratedVoxlet>("ModeratedVoxlet", {{"author_id", "str"},
                                                   {"created_at", "str"},
                                                   {"deletion_info", "?ModeratedVoxletDeletionInfo"},
                                                   {"description", "?str"},
                                                   {"id", "str"},
                                                   {"public_id", "str"},
                                                   {"status", "str"},
                                                   {"title", "str"},
                                                   {"updated_at", "str"},
                                                   {"visibility", "str"}}),
        shape<ModeratedMessageDeletionInfo>(
            "ModeratedMessageDeletionInfo",
            {{"delete_reason", "?str"}, {"deleted_at", "?str"}, {"deleted_by", "?str"}}),
        shape<ModeratedVoxletDeletionInfo>(
            "ModeratedVoxletDeletionInfo",
            {{"delete_reason", "?str"}, {"deleted_at", "?str"}, {"deleted_by", "?str"}}),
        shape<ModeratedCommentResponse>("ModeratedCommentResponse",
                                        {{"data", "ModeratedComment"}, {"success", "bool"}}),
        shape<ModeratedMessageResponse>("ModeratedMessageResponse",
                                        {{"data", "ModeratedMessage"}, {"success", "bool"}}),
        shape<ModeratedVoxletResponse>("ModeratedVoxletResponse",
                                       {{"data", "ModeratedVoxlet"}, {"success", "bool"}}),
        // moderation_reason.h
        shape<ModerationReason>("ModerationReason",
                                {{"description", "?str"}, {"id", "str"}, {"label", "str"}}),
        // error_response.h
        shape<ErrorInfo>("ErrorInfo", {{"code", "?str"}, {"message", "str"}}),
        shape<ErrorResponse>("ErrorResponse", {{"error", "ErrorInfo"}, {"success", "bool"}}),
        // empty_data.h
        shape<EmptyData>("EmptyData", {}),
        shape<EmptyDataResponse>("EmptyDataResponse", {{"data", "EmptyData"}, {"success", "bool"}}),
        // game_requests.h
        shape<CreateTableRequest>("CreateTableRequest", {{"bots", "?[TableBot]"},
                                                         {"game_key", "str"},
                                                         {"options", "?jmap"},
                                                         {"pace", "?str"},
                                                         {"renderer", "i64"},
                                                         {"venue", "CreateTableVenue"}}),
        shape<TableBot>("TableBot", {{"skill", "str"}}),
        shape<CreateTableVenue>("CreateTableVenue",
                                {{"type", "str"}, {"hangout_id", "?str"}, {"conversation_id", "?i64"}}),
        shape<SendGameActionRequest>(
            "SendGameActionRequest",
            {{"action", "GameActionBody"}, {"based_on_seq", "i64"}, {"client_id", "str"}}),
        shape<GameActionBody>("GameActionBody", {{"type", "str"}}),
        // game_catalogue.h
        shape<GameCatalogueResponse>("GameCatalogueResponse",
                                     {{"data", "GameCatalogue"}, {"success", "bool"}}),
        shape<GameCatalogue>("GameCatalogue", {{"games", "[GameCatalogueEntry]"}}),
        shape<GameCatalogueEntry>("GameCatalogueEntry", {{"action_schema", "jmap"},
                                                         {"key", "str"},
                                                         {"max_seats", "i64"},
                                                         {"min_renderer_version", "i64"},
                                                         {"min_seats", "i64"},
                                                         {"name", "str"},
                                                         {"options_schema", "jmap"},
                                                         {"rules_version", "i64"},
                                                         {"simultaneous", "bool"},
                                                         {"status", "str"},
                                                         {"summary", "str"},
                                                         {"supports_host", "bool"},
                                                         {"supports_spectators", "bool"}}),
        shape<GameDetailResponse>("GameDetailResponse", {{"data", "GameDetailData"}, {"success", "bool"}}),
        shape<GameDetailData>("GameDetailData", {{"game", "GameDetail"}}),
        shape<GameDetail>("GameDetail", {{"action_schema", "jmap"},
                                         {"key", "str"},
                                         {"max_seats", "i64"},
                                         {"min_renderer_version", "i64"},
                                         {"min_seats", "i64"},
                                         {"name", "str"},
                                         {"options_schema", "jmap"},
                                         {"rules_version", "i64"},
                                         {"simultaneous", "bool"},
                                         {"status", "str"},
                                         {"summary", "str"},
                                         {"supports_host", "bool"},
                                         {"supports_spectators", "bool"},
                                         {"layout", "GameTableLayout"},
                                         {"rules", "GameRules"},
                                         {"sounds", "GameSoundTable"}}),
        shape<GameRules>("GameRules", {{"sections", "[GameRulesSection]"}, {"summary", "str"}}),
        shape<GameRulesSection>("GameRulesSection",
                                {{"body", "[GameRulesBlock]"}, {"id", "str"}, {"title", "str"}}),
        shape<GameRulesBlock>("GameRulesBlock", {{"kind", "str"}, {"text", "?str"}, {"items", "?[str]"}}),
        shape<GameSoundTable>("GameSoundTable", {{"bank", "i64"},
                                                 {"cues", "GameSoundCues"},
                                                 {"events", "jmap"},
                                                 {"local", "GameLocalSounds"},
                                                 {"tokens", "jmap"}}),
        shape<GameLocalSounds>("GameLocalSounds", {{"countdown", "?str"}, {"refused", "?str"}}),
        shape<GameTableLayout>("GameTableLayout",
                               {{"surface", "str"}, {"tones", "?{str}"}, {"zones", "{GameZoneLayout}"}}),
        shape<GameZoneLayout>("GameZoneLayout", {{"area", "?str"},
                                                 {"arrange", "?str"},
                                                 {"board", "?GameBoardLayout"},
                                                 {"columns", "?i64"},
                                                 {"size", "?str"}}),
        shape<GameBoardLayout>(
            "GameBoardLayout",
            {{"caption", "?str"}, {"fold", "?i64"}, {"links", "?{str}"}, {"outside", "?[str]"}}),
        shape<GameSoundCues>("GameSoundCues", {{"bad", "json"},
                                               {"draw", "json"},
                                               {"end", "json"},
                                               {"good", "json"},
                                               {"play", "json"},
                                               {"turn", "json"}}),
        // game.h
        shape<GameActionConstraints>("GameActionConstraints",
                                     {{"max", "?i64"}, {"min", "?i64"}, {"zone", "str"}}),
        shape<GameTableSummary>("GameTableSummary", {{"created_at", "str"},
                                                     {"created_by", "GameTableCreator"},
                                                     {"end_reason", "?str"},
                                                     {"ended_at", "?str"},
                                                     {"game_key", "str"},
                                                     {"min_renderer_version", "i64"},
                                                     {"name", "str"},
                                                     {"pace", "str"},
                                                     {"public_id", "str"},
                                                     {"rules_version", "i64"},
                                                     {"seed_hash", "str"},
                                                     {"started_at", "?str"},
                                                     {"status", "str"},
                                                     {"text_policy", "str"},
                                                     {"venue", "GameTableVenue"}}),
        shape<GameTableState>("GameTableState", {{"at", "str"},
                                                 {"channel", "?str"},
                                                 {"my_seat", "?GameMySeat"},
                                                 {"recent", "[GameRecentEvent]"},
                                                 {"seq", "i64"},
                                                 {"table", "GameTableSummary"},
                                                 {"view", "GameView"},
                                                 {"viewer", "GameViewer"}}),
        shape<GameRecentEvent>(
            "GameRecentEvent",
            {{"cue", "?str"}, {"seq", "i64"}, {"text", "str"}, {"token", "?str"}, {"type", "str"}}),
        shape<GameUpdate>("GameUpdate", {{"at", "str"},
                                         {"events", "[GameEvent]"},
                                         {"seq", "i64"},
                                         {"view", "GameView"},
                                         {"viewer", "GameViewer"}}),
        shape<GameEvent>("GameEvent",
                         {{"cue", "?str"}, {"text", "?str"}, {"token", "?str"}, {"type", "str"}}),
        shape<GameView>("GameView", {{"actions", "[GameAction]"},
                                     {"aside", "?[GameAction]"},
                                     {"attribution", "?str"},
                                     {"countdown", "?GameCountdown"},
                                     {"host", "?GameHost"},
                                     {"info", "[GameInfoItem]"},
                                     {"phase", "str"},
                                     {"prompt", "GamePrompt"},
                                     {"seats", "[GameSeat]"},
                                     {"status", "str"},
                                     {"zones", "[GameZone]"},
                                     {"game_key", "str"},
                                     {"rules_version", "i64"},
                                     {"seed", "?str"},
                                     {"seed_hash", "str"},
                                     {"seq", "i64"}}),
        shape<GameViewBase>("GameViewBase", {{"actions", "[GameAction]"},
                                             {"aside", "?[GameAction]"},
                                             {"attribution", "?str"},
                                             {"countdown", "?GameCountdown"},
                                             {"host", "?GameHost"},
                                             {"info", "[GameInfoItem]"},
                                             {"phase", "str"},
                                             {"prompt", "GamePrompt"},
                                             {"seats", "[GameSeat]"},
                                             {"status", "str"},
                                             {"zones", "[GameZone]"}}),
        shape<GameSeat>("GameSeat", {{"is_bot", "bool"},
                                     {"is_turn", "bool"},
                                     {"is_you", "bool"},
                                     {"label", "str"},
                                     {"name", "str"},
                                     {"score", "?dbl"},
                                     {"seat", "i64"},
                                     {"state", "str"},
                                     {"user", "?GameSeatUser"}}),
        shape<GamePiece>("GamePiece", {{"at", "?GamePoint"},
                                       {"face", "?str"},
                                       {"face_up", "bool"},
                                       {"id", "str"},
                                       {"kind", "str"},
                                       {"label", "str"},
                                       {"moves", "?[GameMove]"},
                                       {"reveal", "?str"},
                                       {"seats", "?[i64]"},
                                       {"selectable", "?bool"},
                                       {"selected", "?bool"},
                                       {"to", "?str"},
                                       {"token", "?str"},
                                       {"value", "json"}}),
        shape<GameAction>("GameAction", {{"constraints", "?GameActionConstraints"},
                                         {"hint", "?str"},
                                         {"id", "str"},
                                         {"kind", "str"},
                                         {"label", "str"},
                                         {"moves", "?[GameMove]"},
                                         {"params", "?jmap"}}),
        shape<GameCountdown>(
            "GameCountdown",
            {{"announce_at_ms", "[i64]"}, {"deadline_at", "str"}, {"label", "str"}, {"remaining_ms", "i64"}}),
        shape<GameTableCreator>("GameTableCreator", {{"id", "str"}, {"name", "str"}}),
        shape<GameTableVenue>("GameTableVenue",
                              {{"type", "str"}, {"hangout_id", "?str"}, {"conversation_id", "?i64"}}),
        shape<GameMyTable>("GameMyTable", {{"created_at", "str"},
                                           {"created_by", "GameTableCreator"},
                                           {"end_reason", "?str"},
                                           {"ended_at", "?str"},
                                           {"game_key", "str"},
                                           {"min_renderer_version", "i64"},
                                           {"name", "str"},
                                           {"pace", "str"},
                                           {"public_id", "str"},
                                           {"rules_version", "i64"},
                                           {"seed_hash", "str"},
                                           {"started_at", "?str"},
                                           {"status", "str"},
                                           {"text_policy", "str"},
                                           {"venue", "GameTableVenue"},
                                           {"place", "str"}}),
        shape<GameMyTables>("GameMyTables", {{"tables", "[GameMyTable]"}}),
        shape<GameMyTablesResponse>("GameMyTablesResponse", {{"data", "GameMyTables"}, {"success", "bool"}}),
        shape<GameTables>("GameTables", {{"tables", "[GameTableSummary]"}}),
        shape<GameTablesResponse>("GameTablesResponse", {{"data", "GameTables"}, {"success", "bool"}}),
        shape<GameTableSnapshot>("GameTableSnapshot", {{"at", "str"},
                                                       {"channel", "?str"},
                                                       {"my_seat", "?GameMySeat"},
                                                       {"recent", "[GameRecentEvent]"},
                                                       {"seq", "i64"},
                                                       {"table", "GameTableSummary"},
                                                       {"view", "GameView"},
                                                       {"viewer", "GameViewer"},
                                                       {"layout", "GameTableLayout"},
                                                       {"sounds", "GameSoundTable"}}),
        shape<GameSnapshotResponse>("GameSnapshotResponse",
                                    {{"data", "GameTableSnapshot"}, {"success", "bool"}}),
        shape<GameMySeat>("GameMySeat", {{"seat", "i64"}}),
        shape<GameViewer>("GameViewer", {{"kind", "str"}, {"seat", "?i64"}}),
        shape<GameUpdateReply>("GameUpdateReply", {{"at", "str"},
                                                   {"events", "[GameEvent]"},
                                                   {"seq", "i64"},
                                                   {"view", "GameView"},
                                                   {"viewer", "GameViewer"},
                                                   {"replayed", "bool"}}),
        shape<GameUpdateReplyResponse>("GameUpdateReplyResponse",
                                       {{"data", "GameUpdateReply"}, {"success", "bool"}}),
        shape<GameError>("GameError", {{"code", "str"}, {"message", "str"}, {"seq", "?i64"}}),
        shape<GameErrorResponse>("GameErrorResponse", {{"error", "GameError"}, {"success", "bool"}}),
        shape<GameSeatUser>("GameSeatUser", {{"id", "str"}, {"name", "str"}}),
        shape<GameZone>("GameZone",
                        {{"id", "str"}, {"label", "str"}, {"layout", "str"}, {"pieces", "[GamePiece]"}}),
        shape<GamePoint>("GamePoint", {{"x", "dbl"}, {"y", "dbl"}}),
        shape<GameMove>("GameMove", {{"body", "GameMoveBody"}, {"label", "str"}}),
        shape<GameMoveBody>("GameMoveBody", {{"type", "str"}}),
        shape<GamePrompt>("GamePrompt", {{"focus", "?bool"}, {"key", "str"}, {"text", "str"}}),
        shape<GameInfoItem>("GameInfoItem", {{"id", "str"}, {"label", "str"}, {"value", "str"}}),
        shape<GameHost>(
            "GameHost",
            {{"answered", "i64"}, {"can_next", "bool"}, {"can_reveal", "bool"}, {"total", "i64"}}),
    };
    // Handed out by reference because findShape() returns pointers into this vector. With a copy
    // returned here they would dangle as soon as that call ended.
    return all;
}

// Null is an ordinary answer, meaning that the name has no entry here, and the helpers act on it:
// populated() turns to foreignSample(), nestsForeign() says yes, and breakNestedLeaf() finds
// nothing to break.
const Shape* findShape(const std::string& record) {
    // A linear scan that takes the first match. If a name stood twice, the second entry would be
    // unreachable and its keys untested, which is why KeyTableCoverage checks that names are
    // unique.
    for (const auto& s : shapes())
        if (s.record == record)
            return &s;
    // Reached for names such as "Profile" or "Voxlet", which occur as kinds but have no shape of
    // their own.
    return nullptr;
}

// Records of the neighbouring core model, given as a few of their keys: their own writers add the rest.
json foreignSample(const std::string& record);

// Looks at the first character alone, so the mark belongs to the member as a whole: "?[str]" is an
// optional list. The default-record test depends on this answer to decide which keys must be
// absent.
bool isOptional(const std::string& kind) {
    // The empty check has to come first, because front() on an empty string is undefined.
    return !kind.empty() && kind.front() == '?';
}
// Takes off one leading mark and leaves the rest as it is: "?[str]" gives "[str]", and "str" comes
// back unchanged. Callers go on to look at the first character for a bracket, which the mark would
// hide.
std::string bare(const std::string& kind) {
    return isOptional(kind) ? kind.substr(1) : kind;
}

// Declared ahead because sample() and populated() call each other: a record asks for a value for
// each key, and a key that holds a record asks for that record. The recursion ends at leaf kinds
// and foreign samples, so a record that reached itself through its kinds would never finish.
json sample(const std::string& kind, const std::string& key);

// Builds the full fixture of a record, nested ones included. For "TrackShareResponse" the key data
// leads to TrackShare and its single bool, which gives {"data":{"ok":true},"success":true}.
json populated(const std::string& record) {
    // The table is asked first, so a name that stood both here and among the foreign samples would
    // be built from its keys.
    const Shape* s = findShape(record);
    if (!s)
        return foreignSample(record);
    // Starts as an object explicitly: a default json is null, and a record without keys would then
    // get null as its fixture instead of {}.
    json out = json::object();
    // Optional keys are filled like plain ones. Otherwise a misspelt optional would read as unset,
    // be left out on writing, and go unnoticed.
    for (const auto& key : s->keys)
        out[key.name] = sample(key.kind, key.name);
    return out;
}

// Values differ from key to key, so a reader that fills one member from another member's key is caught.
json sample(const std::string& kind, const std::string& key) {
    // Optional and plain members get the same kind of value, so the mark plays no part from here
    // on.
    const std::string k = bare(kind);
    // A number computed from the key's spelling. It needs no random source, so a failing fixture
    // looks the same on each run.
    std::int64_t seed = 0;
    // The multiplication and remainder come before the addition. For "id" the steps are 105, then
    // 105 * 31 + 100 = 3355. The remainder keeps the seed below 100003 + 256, so the product can't
    // overflow. Going through unsigned char keeps the sum from turning negative where plain char
    // is signed.
    for (const char c : key)
        seed = seed * 31 % 100003 + static_cast<unsigned char>(c);
    // The key is part of the text, so title reads "text of title" and a value that lands in the
    // wrong member is visible in the failure output.
    if (k == "str")
        return "text of " + key;
    // Negative, so the round trip also shows that the sign survives: id becomes -3355. No key in
    // the table is empty, so the value differs from a default of 0.
    if (k == "i64")
        return -seed;
    // The fraction would be lost if the member were held as an integer. A quarter is exact in
    // binary, so equality after the round trip is reliable; x gives 120.25 and y gives 121.25.
    if (k == "dbl")
        return static_cast<double>(seed) + 0.25;
    // With false, a reader that ignored the key could not be told from one that read it, because a
    // plain flag that was not sent is false as well.
    if (k == "bool")
        return true;
    // The value {"raw":[1,"x",null]} mixes types and nests a null, so a member that converts or
    // filters its content would not give it back. It is not null itself, since the writers leave
    // out a null raw member.
    if (k == "json")
        return json{{"raw", json::array({1, "x", nullptr})}};
    // The null entry has to survive: unlike a raw member that is null, an entry inside a map
    // belongs to the data and must be written back. The nested object shows that values are kept
    // below the first level.
    if (k == "jmap")
        return json{{"a", 1}, {"n", nullptr}, {"o", {{"deep", true}}}};
    // Drops the first and last characters, so "[str]" gives "str" and "{GameZoneLayout}" gives
    // "GameZoneLayout". For a plain record name the result is meaningless, but then neither branch
    // below uses it. An empty kind would throw here, since position 1 lies past its end.
    const std::string inner = k.substr(1, k.size() - 2);
    // Two elements, each with its own key suffix, so for leaves a swapped, repeated or lost
    // element is noticed: incorrect gives "text of incorrect/0" and "text of incorrect/1". For
    // records the suffix has no effect, and both elements are equal.
    if (k.front() == '[')
        return json::array({sample(inner, key + "/0"), sample(inner, key + "/1")});
    // One entry under a made-up name is enough, because the names in such a map are data and not
    // part of the record's shape.
    if (k.front() == '{')
        return json{{"first", sample(inner, key)}};
    // What is left is a record name. The key isn't passed on, so a given record has the same
    // content wherever it is nested.
    return populated(k);
}

// Supplies values for names without a shape. Because these hold part of the keys, a record that
// nests one is checked with containsAll() and not by plain equality. The keys given here must be
// spelt as the foreign writers spell them, or they count as lost.
json foreignSample(const std::string& record) {
    // Built once and then copied from, so a test that breaks its fixture does not affect the next
    // one.
    static const std::map<std::string, json> samples = {
        {"Profile",
         {{"id", "p-1"}, {"username", "ann"}, {"full_name", "Ann Example"}, {"created_at", "2026-01-02"}}},
        {"Voxlet", {{"public_id", "vx-1"}, {"title", "Morning"}, {"author", {{"id", "p-2"}}}}},
        {"Bubble", {{"public_id", "bb-1"}, {"name", "Readers"}}},
        {"Comment", {{"public_id", "cm-1"}, {"voxlet_public_id", "vx-1"}}},
        {"ActionResult", {{"success", true}}},
        {"UserSetting",
         {{"key", "privacy.default_visibility"}, {"value", "followers"}, {"is_default", true}}},
        {"ContentType", {{"key", "talk"}, {"label", "Talk"}}},
        {"ZonesPagination", {{"count", 1}, {"limit", 100}, {"offset", 3}}},
        {"SuspensionStatus", {{"suspended", true}}},
        {"PlatformVersion", {{"latest", "2.0"}, {"min", "1.4"}, {"storeUrl", "https://store.example/app"}}},
        {"Ban", {{"ban_id", "ban-1"}, {"reason", "spam"}, {"user_id", "p-3"}}},
        {"HangoutInfo", {{"id", "h-1"}, {"title", "Open mic"}, {"max_speakers", 8}}},
        {"HangoutParticipant",
         {{"hand_state", "raised"}, {"is_speaker", true}, {"profile", {{"id", "p-4"}}}}},
        {"HangoutRequest", {{"id", "rq-1"}, {"state", "pending"}, {"hangout_id", "h-1"}}},
        {"HangoutMembership", {{"hangout_id", "h-1"}, {"profile_id", "p-5"}, {"role", "mod"}}},
    };
    // Mixed case: the page has no shape, but its items do, so one is built by populated(). It
    // stays outside the static map, whose initialiser must not lead back into this function, as
    // entering it again during that set-up is undefined.
    if (record == "ConversationsPage")
        return {{"has_more", true},
                {"items", json::array({populated("ConversationListItem")})},
                {"next_cursor", "c-2"}};
    // Looked up with find() because the map is const, and operator[] would need to insert missing
    // names.
    const auto it = samples.find(record);
    // An unknown name gives {} and no error. The fixture then asks nothing of that nested record
    // beyond being written as an object, so a new foreign kind should get a few keys above.
    return it == samples.end() ? json::object() : it->second;
}

// Whether every key of `part`, recursively, is in `whole` with an equal value.
bool containsAll(const json& whole, const json& part, std::string& where) {
    // Dispatches on the type of the expected part, not of the written value, so a written object
    // can't satisfy an expected list or text.
    if (part.is_object()) {
        // Checked before contains() and at() are used below, which are meant for objects.
        if (!whole.is_object())
            return false;
        // Walks the keys of the part alone, which makes the check one-sided: whatever else the
        // foreign writers add to the written value is accepted.
        for (const auto& [key, value] : part.items()) {
            // A missing key is told apart from a key with a wrong value, and its own name starts
            // the path that the test prints.
            if (!whole.contains(key)) {
                where = key;
                return false;
            }
            // The path is put together on the way out, innermost key first. If full_name is
            // missing inside data.author, the inner call sets "full_name", the next one makes it
            // "author.full_name", and the outermost "data.author.full_name".
            if (!containsAll(whole.at(key), value, where)) {
                where = key + "." + where;
                return false;
            }
        }
        // An empty part gets here without a single comparison, so {} is contained in any object.
        return true;
    }
    // Lists are compared by position and must have the same length, so an added element fails even
    // though an added object key does not.
    if (part.is_array()) {
        if (!whole.is_array() || whole.size() != part.size())
            return false;
        // Elements go through the same one-sided check, so objects in a list may carry extra keys.
        // The index is not put into the path: a loss in the second item is reported by key names
        // alone.
        for (std::size_t i = 0; i < part.size(); ++i)
            if (!containsAll(whole[i], part[i], where))
                return false;
        return true;
    }
    // Leaves need equal values. The JSON library compares numbers by value across its integer and
    // floating types, so 1 and 1.0 count as equal here.
    return whole == part;
}

// Whether a record nests, at any depth, a record of the neighbouring model.
bool nestsForeign(const std::string& record) {
    // The first call is made with a listed name, so null can turn up only in the recursion, for a
    // name found as a kind.
    const Shape* s = findShape(record);
    // Having no shape is what defines a foreign record here. A record of this model that was left
    // out of the table would be treated the same way, and those that nest it would quietly lose
    // the strict comparison.
    if (!s)
        return true;
    // One foreign member at any depth is enough, so the search stops at the first one found.
    for (const auto& key : s->keys) {
        std::string k = bare(key.kind);
        // A loop, not a single step, so that a list of maps or a map of lists would be unwrapped
        // as well. "{GameZoneLayout}" takes one turn. Each turn removes a pair of brackets, and
        // the kind must not be empty when front() is called.
        while (k.front() == '[' || k.front() == '{')
            k = k.substr(1, k.size() - 2);
        // Leaf words have to be skipped before the recursion: "str" has no shape, so
        // nestsForeign("str") would call it foreign and turn off the strict comparison for nearly
        // the whole table. A new leaf kind must be added here as well as to sample().
        if (k == "str" || k == "i64" || k == "dbl" || k == "bool" || k == "json" || k == "jmap")
            continue;
        // MessagesPage shows the depth: its items lead to Message, whose sender is a Profile,
        // which has no shape, so the answer for the page is true.
        if (nestsForeign(k))
            return true;
    }
    // The whole tree consists of listed records and leaves, so the fixture is complete and the
    // written value can be required to equal it.
    return false;
}

// A wrong value for a leaf kind, and the words the JSON library uses for it.
struct WrongValue {
    // Put into the fixture in place of the right value. It has a type that the reader must refuse
    // instead of converting.
    json value;
    // The type the reader asks for, in the JSON library's own wording: both integers and doubles
    // are "number", and a map is "object".
    std::string expected;
    // The library's name for the type of value. The two must agree, since the expected message is
    // put together from this text and not from the value itself.
    std::string found;
};
// Nothing is returned for kinds where this approach gives no failure to look for: a raw value
// accepts anything, and a nested record reads a non-object as its defaults. Kinds in braces get
// nothing either.
std::optional<WrongValue> wrongValueFor(const std::string& kind) {
    // An optional member is held to the same type as a plain one: it may be absent, but a wrong
    // value fails the read all the same.
    const std::string k = bare(kind);
    if (k == "str")
        return WrongValue{5, "string", "number"};
    // Text made of digits, so a reader that parses numbers out of strings would be caught.
    if (k == "i64" || k == "dbl")
        return WrongValue{"5", "number", "string"};
    if (k == "bool")
        return WrongValue{1, "boolean", "number"};
    // An empty array and an empty object both hold nothing, so this shows that the type is checked
    // even where there would be no entry to read.
    if (k == "jmap")
        return WrongValue{json::array(), "object", "array"};
    // Reached for lists of leaves or of foreign records. breakNestedLeaf() steps into a list of
    // listed records before it asks for a wrong value.
    if (k.front() == '[')
        return WrongValue{json::object(), "array", "object"};
    // The caller takes this as "try the next key", not as an error.
    return std::nullopt;
}

// Breaks the first leaf found inside a nested record of `record` (depth first), returning its key.
std::optional<std::pair<std::string, WrongValue>> breakNestedLeaf(const std::string& record, json& value,
                                                                  int depth) {
    // Looked up again on each level, as the recursion passes names and not shapes.
    const Shape* s = findShape(record);
    // Foreign records are left alone, since their keys and kinds are not known here.
    if (!s)
        return std::nullopt;
    // Table order makes the choice repeatable. In ToggleReactionResponse, data leads to
    // ToggleReaction, whose first key is action, so action becomes 5 and the result is "action"
    // with "string" and "number".
    for (const auto& key : s->keys) {
        std::string k = bare(key.kind);
        // Points into the caller's json, so that a later assignment changes the fixture itself.
        // operator[] would insert a missing key, but a fixture from populated() has them all.
        json* slot = &value[key.name];
        // A list counts as nested only if its element has a shape. "[str]" and "[Profile]" keep
        // their brackets and are treated as leaves further down.
        if (k.front() == '[' && k.back() == ']' && findShape(k.substr(1, k.size() - 2))) {
            k = k.substr(1, k.size() - 2);
            // Breaking the first element is enough, as one bad element fails the whole read.
            // sample() puts two into each list, so index 0 exists.
            slot = &(*slot)[0];
        }
        if (findShape(k)) {
            // depth + 1 tells the inner call that its leaves may be broken. The first success is
            // passed straight up, so exactly one value in the fixture is wrong and the message
            // can't come from another.
            if (auto found = breakNestedLeaf(k, *slot, depth + 1))
                return found;
            // The nested record had no leaf to break, as with EmptyData, which has no keys. The
            // search goes on with the next key of this level.
            continue;
        }
        // Leaves of the outermost record are passed over. Breaking one would not show which key is
        // reported when the failure happens further in.
        if (depth == 0)
            continue;
        // Given the kind from the table, not k. The two can differ by the optional mark alone at
        // this point, and wrongValueFor() removes that itself.
        if (auto wrong = wrongValueFor(key.kind)) {
            *slot = wrong->value;
            // The bare key is returned, not the path to it, because the message is expected to end
            // with the innermost key and the two type words.
            return std::make_pair(key.name, *wrong);
        }
    }
    // Says that this record can't be used for the nested tests, which is how nestingRecordNames()
    // reads it. The fixture is unchanged in this case.
    return std::nullopt;
}

// Gives the names in table order, as parameters for the KeyTable suite and as input for the
// uniqueness check.
std::vector<std::string> recordNames() {
    std::vector<std::string> names;
    // Each name is copied, so sorting the result, as the coverage test does, leaves the table as
    // it is.
    for (const auto& s : shapes())
        names.push_back(s.record);
    return names;
}

// Takes a name as its parameter and not a Shape, so that GoogleTest can print the parameter and
// use it to label the test.
class KeyTable : public ::testing::TestWithParam<std::string> {
protected:
    // Dereferenced without a check, which holds as long as each suite takes its names from
    // shapes(). A hand-written name without an entry would be a null dereference.
    const Shape& recordShape() const { return *findShape(GetParam()); }
};

// Goes from the weak check to the strict one: nothing in the fixture may be lost, then nothing may
// be added, and finally a second read must agree with the first.
TEST_P(KeyTable, PopulatedFixtureReadsWritesAndReadsBackUnchanged) {
    const Shape& s = recordShape();
    const json fixture = populated(s.record);
    // One read and one write. A wrong type in the table throws here, so the test fails with the
    // reader's message before any comparison is made.
    const json written = s.readWrite(fixture);
    // Stays empty unless a key is lost, and is then the dotted path printed below.
    std::string where;
    // Run for all records, those with foreign members included. It names the lost key, which a
    // failed comparison of two long bodies would leave the reader to find.
    EXPECT_TRUE(containsAll(written, fixture, where)) << "lost " << where << " in " << written.dump();
    // Foreign samples are partial and their writers add keys, so equality can be asked only where
    // the whole tree comes from this table. ToggleReactionResponse qualifies, while
    // CommentSuccessResponse does not.
    if (!nestsForeign(s.record)) {
        // The check above can't see a key that is written but missing from the table. Equality
        // does, so a new member without a table entry fails here if the writer emits it for this
        // fixture.
        EXPECT_EQ(written, fixture);
    }
    // Compares the records themselves, not their JSON, and so also covers the comparison operators
    // of the type.
    EXPECT_TRUE(s.stable(fixture));
}

// Checks the optional marks of the table against the writer. For TrackListenRequest the result
// must be exactly completed, duration_seconds and voxlet_id.
TEST_P(KeyTable, DefaultRecordWritesEveryPlainKeyAndNoOptional) {
    const Shape& s = recordShape();
    std::vector<std::string> expected;
    // Raw members carry no mark but are left out as well: their default is null, and the writers
    // skip a null one. GameSoundCues has six of them and no other key, so it must write {}.
    for (const auto& key : s.keys)
        if (!isOptional(key.kind) && key.kind != "json")
            expected.push_back(key.name);
    // The table follows declaration order, while a JSON object is walked in key order.
    // MessageContent, for one, lists text and type before duration_seconds.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> written;
    // Kept in a variable because items() refers to the value it is called on. Looping over
    // writeDefault().items() directly would walk a temporary that may already be gone.
    const json out = s.writeDefault();
    // Without this, a keyless record written as null would pass: items() on null yields nothing,
    // and the empty list would equal the empty expectation.
    ASSERT_TRUE(out.is_object());
    // Collects the names alone. What a default member is written as is not judged here.
    for (const auto& [key, value] : out.items())
        written.push_back(key);
    // Whole lists are compared, so both a missing plain key and an optional that is written while
    // unset are reported.
    EXPECT_EQ(written, expected);
}

// Records that nest another record of this model, where a leaf can be broken below the top level.
std::vector<std::string> nestingRecordNames() {
    // ToggleReactionResponse gets in through its data. ToggleReaction has leaves only,
    // UserSettingsResponse nests a foreign record, and EmptyDataResponse nests one without keys,
    // so these three stay out.
    std::vector<std::string> names;
    for (const auto& s : shapes()) {
        // A throwaway fixture: breakNestedLeaf() writes the wrong value into what it is given, and
        // the test itself builds a new one.
        json value = populated(s.record);
        // Uses the same search as the test that follows, so a record is listed exactly when that
        // test will find a leaf to break.
        if (breakNestedLeaf(s.record, value, 0))
            names.push_back(s.record);
    }
    return names;
}

// Adds nothing to its base, but its own name gives it its own list of parameters. Tests written
// for KeyTable run for all records, those written for this class for the nesting ones.
class NestedKeyTable : public KeyTable {};

// A record member given something other than an object reads as that record's defaults, an optional one
// included (it then holds a default record), and an array element that is no object as a default element.
TEST_P(NestedKeyTable, NonObjectValuesForNestedRecordsReadAsDefaults) {
    const Shape& s = recordShape();
    // Starts from a full fixture, so the untouched members have proper values and the read can't
    // fail because of them.
    json odd = populated(s.record);
    // Pairs each replaced key with what it must be written as, and so limits the comparison to
    // those keys.
    std::vector<std::pair<std::string, json>> expected;
    // All nested members are replaced in the same body, so one read covers them together.
    for (const auto& key : s.keys) {
        std::string k = bare(key.kind);
        // Remembered before the brackets are taken off, since both the odd value and the expected
        // one depend on it.
        const bool array = k.front() == '[';
        if (array)
            k = k.substr(1, k.size() - 2);
        const Shape* nested = findShape(k);
        // Skips leaves and foreign records, and also maps of records: their braces are not
        // removed, so "{GameZoneLayout}" matches no shape.
        if (!nested)
            continue;
        // Taken from the nested type's own writer, so the expectation follows the type when its
        // defaults change.
        const json defaults = nested->writeDefault();
        // Three elements that are not objects, null among them, go into a list. None may be
        // dropped, so the list must come back with three default elements. A single record gets a
        // text in place of its object.
        odd[key.name] = array ? json::array({nullptr, 5, "text"}) : json("text");
        expected.emplace_back(key.name, array ? json::array({defaults, defaults, defaults}) : defaults);
    }
    if (expected.empty())
        return;
    // A reader that refused any of the odd values would throw here and end the test with its
    // message.
    const json written = s.readWrite(odd);
    // Other members are not looked at: their round trip is the subject of the fixture test, and
    // foreign ones would come back with added keys.
    for (const auto& [key, value] : expected)
        EXPECT_EQ(written.at(key), value) << key;
}

TEST_P(NestedKeyTable, WrongTypeInsideANestedRecordNamesTheInnermostKey) {
    const Shape& s = recordShape();
    // Not const, because the next step changes one value inside it.
    json broken = populated(s.record);
    // Holds the key and the type words of the one value that is now wrong, which is all that is
    // needed to predict the message.
    const auto leaf = breakNestedLeaf(s.record, broken, 0);
    // Guards the dereferences below. It holds for names from nestingRecordNames(), which ran the
    // same search on an equal fixture.
    ASSERT_TRUE(leaf);
    try {
        // The read is the part that is expected to throw, so the result is not used.
        s.readWrite(broken);
        // Reached only if nothing was thrown. Without it, a reader that accepts the wrong value
        // would pass in silence.
        ADD_FAILURE() << "read " << broken.dump() << " without failing";
    } catch (const sonvela::sdk::ParseError& e) {
        // For ToggleReactionResponse this is "action: [json.exception.type_error.302] type must be
        // string, but is number". The type words come from wrongValueFor(), and the rest is the
        // JSON library's fixed wording.
        const std::string tail = leaf->first + ": [json.exception.type_error.302] type must be " +
                                 leaf->second.expected + ", but is " + leaf->second.found;
        const std::string what = e.what();
        // Compares the end of the message, so text in front of the innermost key is allowed. The
        // length is tested first because the subtraction is unsigned and would wrap round for a
        // message shorter than the tail.
        EXPECT_TRUE(what.size() >= tail.size() &&
                    what.compare(what.size() - tail.size(), tail.size(), tail) == 0)
            << what;
    }
}

// Guards the table itself. Two entries with one name would hide the second from findShape() and
// give two tests the same label, while an empty key list would make the other tests pass with
// almost nothing to check.
TEST(KeyTableCoverage, EveryRecordHasOneShape) {
    auto names = recordNames();
    // Needed for the next step, as adjacent_find() sees equal names only when they stand side by
    // side.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    // A shape without keys is accepted if its name contains "Empty" or is
    // UnmuteSubscriptionRequest. Any other one is taken for a forgotten list, so a new record that
    // really has no keys must be added to this condition.
    for (const auto& name : names)
        EXPECT_FALSE(findShape(name)->keys.empty() && name.find("Empty") == std::string::npos &&
                     name != "UnmuteSubscriptionRequest")
            << name;
}

// The last argument labels each test with its record in place of a running number, so one record
// can be picked with a filter. GoogleTest requires these labels to be unique and free of
// punctuation such as dots or dashes.
INSTANTIATE_TEST_SUITE_P(Records, KeyTable, ::testing::ValuesIn(recordNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
// The prefix is the same as above, which is allowed because the suite differs. The shorter list
// spares records without a breakable nested leaf, for which the leaf assertion would fail.
INSTANTIATE_TEST_SUITE_P(Records, NestedKeyTable, ::testing::ValuesIn(nestingRecordNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace

namespace {

// Returns the key that a failed read reports: the message up to its first colon, so "type:
// [json.exception.type_error.302] ..." gives "type". It catches std::exception, so an error in
// parsing the body gives a text too, but one that matches none of the expected keys.
template <typename T> std::string firstFailure(const char* body) {
    try {
        (void)nlohmann::json::parse(body).get<T>();
    } catch (const std::exception& e) {
        // Copied into a string for find() and substr(). Without a colon, find() gives npos and the
        // whole message is returned, which shows up in the failed comparison.
        const std::string what = e.what();
        return what.substr(0, what.find(':'));
    }
    // The read went through. An empty result equals no expected key, so an accepted body fails its
    // case without a separate check.
    return {};
}

// Records whose members do not stand in key order read them in declaration order: with two wrong values the
// first declared one fails the read, not the first in the sorted object.
TEST(KeyTableOrder, RecordsOutOfKeyOrderReadInDeclarationOrder) {
    struct Case {
        // Filled while the array is being built, so all reads are finished before the first
        // comparison.
        std::string failedKey;
        const char* expected;
    };
    // In each body the key declared first sorts after the other one. In MessageContent, type is
    // declared before duration_seconds, so a reader that followed the sorted object would report
    // duration_seconds. Where the first value is itself a record, the innermost key is reported:
    // viewer in GameTableSnapshot fails as "kind".
    const Case cases[] = {
        {firstFailure<MessageContent>(R"({"type": 5, "duration_seconds": "x"})"), "type"},
        {firstFailure<CreateUpload>(R"({"strategy": 5, "partSize": "x"})"), "strategy"},
        {firstFailure<FollowCreateResult>(R"({"success": "x", "follow_status": 5})"), "success"},
        {firstFailure<TrackListenRequest>(R"({"voxlet_id": 5, "ref_source": 5})"), "voxlet_id"},
        {firstFailure<FollowListEntry>(R"({"who_can_message": 5, "follow_status": 5})"), "who_can_message"},
        {firstFailure<FollowRequestEntry>(R"({"who_can_message": 5, "requested_at": 5})"), "who_can_message"},
        {firstFailure<ModeratedComment>(R"({"voxlet_public_id": 5, "text_content": 5})"), "voxlet_public_id"},
        {firstFailure<GameRulesBlock>(R"({"text": 5, "items": 5})"), "text"},
        {firstFailure<CreateTableVenue>(R"({"type": 5, "hangout_id": 5})"), "type"},
        {firstFailure<GameTableVenue>(R"({"type": 5, "conversation_id": "x"})"), "type"},
        {firstFailure<GameView>(R"({"zones": 5, "game_key": 5})"), "zones"},
        {firstFailure<GameDetail>(R"({"supports_spectators": "x", "layout": {"surface": 5}})"),
         "supports_spectators"},
        {firstFailure<GameTableSnapshot>(R"({"viewer": {"kind": 5}, "layout": {"surface": 5}})"), "kind"},
        {firstFailure<GameMyTable>(R"({"venue": {"type": 5}, "place": 5})"), "type"},
        {firstFailure<GameUpdateReply>(R"({"viewer": {"kind": 5}, "replayed": 5})"), "kind"},
    };
    // Uses EXPECT_EQ and not an assertion, so one wrong order does not hide the cases after it.
    for (const auto& c : cases)
        EXPECT_EQ(c.failedKey, c.expected);
}

} // namespace
