// The request builders of comments, the voxlet menu, playlists, reports, edits and transcripts:
// their verbs, encoded paths, query pairs and exact bodies.

#include "sdk/requests/comment_requests.h"
#include "sdk/requests/playlist_requests.h"
#include "sdk/requests/report_requests.h"
#include "sdk/requests/voxlet_requests.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonvela::sdk {
namespace {

using nlohmann::json;
using Query = std::vector<std::pair<std::string, std::string>>;

// The table calls each builder while it is being built, so the loop below only compares finished
// Request values. Ids placed in a path are percent-encoded: "vx 1" becomes vx%201 and "v&1"
// becomes v%261. A slash is encoded too, so "c/1" stays one segment, c%2F1, instead of splitting
// the path in two.
TEST(CommentAreaRequests, VerbsPathsQueriesAndBodies) {
    models::CreateCommentRequest reply;
    reply.text_content = "thanks";
    // The space shows that an id sent in a JSON body goes out as it is: the expected body holds "c
    // 1", not "c%201".
    reply.parent_comment_id = "c 1";
    models::CreateCommentRequest audio;
    audio.audio_file_id = "af-9";
    models::CreatePlaylistRequest named;
    named.name = "Walks";
    models::CreateReportRequest report;
    report.reason_id = 7;
    report.target_id = "cm-1";
    report.target_type = "comment";
    models::UpdateVoxletRequest edit;
    edit.title = "New";
    // A field set to false must still be sent: the "edit" row expects is_ai false next to the
    // title. Fields not set here are absent from that body, so unset and false have to stay
    // distinct.
    edit.is_ai = false;

    struct Case {
        const char* name;
        Request request;
        const char* method;
        const char* path;
        // The pairs are in a vector, so the comparison covers their order as well: cursor comes
        // before limit. Values are held unencoded here, which is why "cur/2" keeps its slash while
        // an id in a path would not.
        Query query;
        json body; // null: no body
    };
    const std::vector<Case> cases{
        {"first page",
         commentsRequest("vx 1", std::nullopt, 50),
         "GET",
         "/voxlets/vx%201/comments",
         {{"limit", "50"}},
         nullptr},
        {"older page",
         commentsRequest("vx", "cur/2", 50),
         "GET",
         "/voxlets/vx/comments",
         {{"cursor", "cur/2"}, {"limit", "50"}},
         nullptr},
        {"sorted, no limit",
         commentsRequest("vx", std::nullopt, std::nullopt, "top"),
         "GET",
         "/voxlets/vx/comments",
         {{"sort", "top"}},
         nullptr},
        {"text reply",
         postCommentRequest("vx", reply),
         "POST",
         "/voxlets/vx/comments",
         {},
         json{{"parent_comment_id", "c 1"}, {"text_content", "thanks"}}},
        {"audio comment",
         postCommentRequest("vx", audio),
         "POST",
         "/voxlets/vx/comments",
         {},
         json{{"audio_file_id", "af-9"}}},
        {"one comment", commentRequest("c/1"), "GET", "/comments/c%2F1", {}, nullptr},
        {"comment reaction",
         commentReactionRequest("c1", "like"),
         "PUT",
         "/comments/c1/reaction",
         {},
         json{{"reaction_type", "like"}}},
        {"delete comment", deleteCommentRequest("c1"), "DELETE", "/comments/c1", {}, nullptr},
        {"comment audio", commentAudioRequest("c1"), "GET", "/comments/c1/audio", {}, nullptr},
        {"universal comment audio",
         commentAudioRequest("c1", "true"),
         "GET",
         "/comments/c1/audio",
         {{"universal", "true"}},
         nullptr},
        {"pin", pinVoxletRequest("v 1"), "POST", "/voxlets/v%201/pin", {}, nullptr},
        {"delete voxlet", deleteVoxletRequest("v1"), "DELETE", "/voxlets/v1", {}, nullptr},
        {"edit",
         editVoxletRequest("v1", edit),
         "PATCH",
         "/voxlets/v1",
         {},
         json{{"is_ai", false}, {"title", "New"}}},
        {"transcript", transcriptRequest("v&1"), "GET", "/voxlets/v%261/transcript", {}, nullptr},
        {"memberships", voxletPlaylistsRequest("v1"), "GET", "/voxlets/v1/playlists", {}, nullptr},
        {"add item",
         addToPlaylistRequest("p 1", {"v1"}),
         "POST",
         "/playlists/p%201/items",
         {},
         json{{"voxlet_public_id", "v1"}}},
        {"remove item, playlist first",
         removeFromPlaylistRequest("p1", "v 2"),
         "DELETE",
         "/playlists/p1/items/v%202",
         {},
         nullptr},
        {"new playlist", newPlaylistRequest(named), "POST", "/playlists", {}, json{{"name", "Walks"}}},
        {"reasons", reportReasonsRequest(), "GET", "/reports/reasons", {}, nullptr},
        {"report",
         reportRequest(report),
         "POST",
         "/reports",
         {},
         json{{"reason_id", 7}, {"target_id", "cm-1"}, {"target_type", "comment"}}},
    };
    for (const auto& c : cases) {
        // The rows share the same assertions, so the name is what tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.request.method, c.method);
        EXPECT_EQ(c.request.path, c.path);
        EXPECT_EQ(c.request.query, c.query);
        // Ids that merely need encoding are accepted; the test below has the ids that are refused.
        EXPECT_FALSE(c.request.refused.has_value());
        // A null body in the table means the request must hold no body at all, not a JSON null. In
        // the other branch value_or turns a missing body into null, so that row fails as a plain
        // mismatch instead of reading an empty optional.
        if (c.body.is_null())
            EXPECT_FALSE(c.request.body.has_value());
        else
            EXPECT_EQ(c.request.body.value_or(json()), c.body);
    }
}

// Percent-encoding leaves dots unchanged, and URL handling resolves "." and ".." as path steps, so
// such an id could make a request point at a different resource. The builders report this through
// the refused field of the Request they return.
TEST(CommentAreaRequests, DotSegmentIdsAreRefused) {
    for (const std::string id : {".", ".."}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(commentRequest(id).refused.has_value());
        EXPECT_TRUE(deleteVoxletRequest(id).refused.has_value());
        // The playlist id is a valid one, so a refusal here can come only from the item id, the
        // second of the two path ids.
        EXPECT_TRUE(removeFromPlaylistRequest("p1", id).refused.has_value());
    }
}

} // namespace
} // namespace sonvela::sdk
