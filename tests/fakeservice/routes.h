#pragma once
// The service's routes, one registration function per area. An area's endpoints live in their own
// "<area>_routes.cpp"; registerApiRoutes (api_routes.cpp) calls every API area in turn.

#include <nlohmann/json_fwd.hpp>

namespace httplib {
class Server;
}

namespace sonvela::fakeservice {

struct ServiceState;

/// The hosted sign-in endpoints under "/auth/v1" (their own server, as the real service has).
void registerAuthRoutes(httplib::Server& server, ServiceState& state);

/// Every REST area below, on the API server.
void registerApiRoutes(httplib::Server& server, ServiceState& state);

/// Start-up requests and counts: reaction types, the summary, the games, voxlet audio, listens.
void registerCoreRoutes(httplib::Server& server, ServiceState& state);
/// The feeds, bookmarks and single voxlets, and "/dev/voxlets" that posts one and tells the listeners.
void registerFeedRoutes(httplib::Server& server, ServiceState& state);
/// One voxlet's reactions, bookmark and comment-notification subscription.
void registerVoxletRoutes(httplib::Server& server, ServiceState& state);
/// Game tables: a venue's tables, one table, actions, ending and leaving; "/dev/games/sign-in".
void registerGameRoutes(httplib::Server& server, ServiceState& state);
/// Hangouts under "/hangouts/{id}": details, token, close, state, memberships, chat, hands,
/// moderation, roles and edits, with their realtime events.
void registerHangoutRoutes(httplib::Server& server, ServiceState& state);
/// At a start on kept state: whoever an earlier run had in a hangout left with it, without a leave,
/// so each is uncounted and keeps their place for the rejoin; the media server's next join of
/// theirs counts them again.
void markHangoutParticipantsAway(nlohmann::json& data);
/// Uploads and their storage, link imports and processing, and what the composer reads and posts.
void registerUploadRoutes(httplib::Server& server, ServiceState& state);
/// Comments, transcripts, reports, pins, edits and deletes of voxlets, and playlist memberships.
void registerCommentRoutes(httplib::Server& server, ServiceState& state);
/// Profiles, the own photo, pins, following, blocking and follow requests; "/dev/follow-requests".
void registerProfileRoutes(httplib::Server& server, ServiceState& state);
/// Settings, their definitions, the account's e-mail and deletion, and the blocked people.
void registerSettingsRoutes(httplib::Server& server, ServiceState& state);
/// Bubbles: lists, one bubble, membership, the form, invitations, members and moderation, search;
/// "/dev/bubbles/{id}/join-requests" and "/dev/bubbles/{id}/close".
void registerBubbleRoutes(httplib::Server& server, ServiceState& state);
/// A member's playlists, one playlist, its edit, delete and new order.
void registerPlaylistRoutes(httplib::Server& server, ServiceState& state);
/// Searching voxlets and people by text, paged by offset.
void registerSearchRoutes(httplib::Server& server, ServiceState& state);
/// Group conversations: name, members, roles, invitations, leaving, muting and the group photo.
void registerGroupRoutes(httplib::Server& server, ServiceState& state);
/// The member's notifications: pages, marking read and deleting.
void registerNotificationRoutes(httplib::Server& server, ServiceState& state);
/// Conversations, their messages, read marks and group invitations, with their realtime events;
/// "/dev/invitations" asks the member into a group.
void registerConversationRoutes(httplib::Server& server, ServiceState& state);
/// Where the media server posts who joined and who left its rooms.
inline constexpr const char* kMediaWebhookPath = "/media/webhook";
/// The media server's notices: a member's own leave takes them out of the hangout's participants,
/// a lost connection leaves them uncounted until they are back.
void registerMediaEventRoutes(httplib::Server& server, ServiceState& state);
/// The control endpoints under "/dev": emit realtime events, add notifications and messages.
void registerDevRoutes(httplib::Server& server, ServiceState& state);
/// The realtime server's controls under "/dev/realtime": intervals, history, pushes and closes.
void registerRealtimeRoutes(httplib::Server& server, ServiceState& state);

} // namespace sonvela::fakeservice
