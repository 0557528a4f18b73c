/*
 * Registers the service's route groups on one server and hands each the same state, so they work
 * on shared data.
 */
#include "fakeservice/routes.h"

namespace sonvela::fakeservice {

void registerApiRoutes(httplib::Server& server, ServiceState& state) {
    // httplib tries handlers in the order they were registered, so where patterns of two groups
    // match the same request, the group listed earlier answers.
    registerCoreRoutes(server, state);
    registerFeedRoutes(server, state);
    registerVoxletRoutes(server, state);
    registerCommentRoutes(server, state);
    registerGameRoutes(server, state);
    registerHangoutRoutes(server, state);
    registerMediaEventRoutes(server, state);
    registerUploadRoutes(server, state);
    registerProfileRoutes(server, state);
    registerSettingsRoutes(server, state);
    registerBubbleRoutes(server, state);
    registerPlaylistRoutes(server, state);
    registerSearchRoutes(server, state);
    registerNotificationRoutes(server, state);
    registerGroupRoutes(server, state);
    registerConversationRoutes(server, state);
    registerDevRoutes(server, state);
    registerRealtimeRoutes(server, state);
}

} // namespace sonvela::fakeservice
