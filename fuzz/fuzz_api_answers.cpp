// Feeds arbitrary bytes to the API client as a service's answer: the first byte picks the status,
// the second the record the call expects, and the rest is the body. Each goes the way of a real
// call (perform, then read into the record), and the error model reads the body of a refusal.
#include "fuzz_support.h"

#include "api/api_client.h"
#include "api/api_errors.h"
#include "sdk/models/comment_response.h"
#include "sdk/models/conversation_detail.h"
#include "sdk/models/conversation_list_response.h"
#include "sdk/models/feed.h"
#include "sdk/models/game.h"
#include "sdk/models/game_catalogue.h"
#include "sdk/models/hangout_lists.h"
#include "sdk/models/notification_list_response.h"
#include "sdk/models/plan.h"
#include "sdk/models/playlist.h"
#include "sdk/models/profile.h"
#include "sdk/models/room_token.h"
#include "sdk/models/search.h"
#include "sdk/models/settings.h"
#include "sdk/models/user_settings_response.h"
#include "sdk/models/voxlet.h"

#include <nlohmann/json.hpp>

namespace {

using namespace sonvela;
namespace models = sdk::models;

// Stands in for the network: whatever request the client builds, it gets the response stored in
// answer, which the target fills before each read.
class FixedAnswer final : public http::HttpTransport {
public:
    // Returns a copy, so answer.body is still whole when httpError reads it after the call.
    Result<http::HttpResponse> perform(const http::HttpRequest&) override { return answer; }
    http::HttpResponse answer;
};

class NoTokens final : public api::TokenSource {
public:
    // Calls back at once on the caller's thread with an empty token, so no request waits for one.
    void withAccessToken(std::function<void(std::string)> done, std::chrono::seconds) override { done({}); }
};

// The first choice is taken modulo the 13 entries: 17 gives index 4, status 400. Reordering them
// changes what saved inputs mean.
constexpr int kStatuses[] = {200, 201, 204, 205, 400, 401, 403, 404, 409, 422, 429, 500, 503};

// Takes one answer through perform and read as a T. The write-back is compiled only for types that
// nlohmann::json can be built from; the others are just read.
template <typename T> void readAs(const api::ApiClient& client, const sdk::Request& request) {
    auto record = api::ApiClient::read<T>(client.perform(request, {}), request);
    // What was read writes back: the records' writers take every value their readers let in.
    if constexpr (requires(const T& value) { nlohmann::json(value); }) {
        if (record) {
            // Nothing here catches exceptions, so a writer that throws ends the run. Text that is
            // not valid UTF-8 is no failure, because dump replaces the bad bytes instead of
            // throwing.
            const nlohmann::json written = record.value();
            (void)written.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
    }
}

// Turns a number known only at run time into one of the listed types.
template <typename... Records> struct RecordList {
    static constexpr std::size_t size = sizeof...(Records);
    // The fold goes through the types left to right, raising at by one each time, and calls readAs
    // only where it equals which. With which = 2 that is the third type, GetPublicFeedResponse. A
    // number of size or more would read nothing.
    static void read(std::size_t which, const api::ApiClient& client, const sdk::Request& request) {
        std::size_t at = 0;
        ((at++ == which ? readAs<Records>(client, request) : void()), ...);
    }
};

using Records =
    RecordList<nlohmann::json, sdk::Empty, models::GetPublicFeedResponse, models::GetFollowingFeedResponse,
               models::VoxletSuccessResponse, models::CommentSuccessResponse, models::ListCommentsResponse,
               models::ListConversationsResponse, models::ConversationDetailResponse,
               models::NotificationListResponse, models::ListHangoutsResponse,
               models::ListHangoutStateResponse, models::IssueTokenResponse, models::UserSettingsResponse,
               models::SettingDefinitionsResponse, models::PlanListResponse, models::GameSnapshotResponse,
               models::GameCatalogueResponse, models::ProfileDetailSuccessResponse,
               models::SearchVoxletsResponse, models::PlaylistDetailResponse>;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sonvela::fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // These four are built on the first input and kept for all later ones, so state left in them
    // carries over unless it is reset.
    static FixedAnswer transport;
    static NoTokens tokens;
    static Executor pool{[](std::function<void()>) {}, 1};
    static const api::ApiClient client(
        pool, tokens, transport, api::ApiClient::Config{"https://api.invalid", "key", api::clientIdText()});
    fuzz::Input input(data, size);
    // The order of the choices is the input's format: status, then record, then body.
    const int status = kStatuses[input.choice() % std::size(kStatuses)];
    const std::size_t record = input.choice() % Records::size;
    // Starts from an empty response so that no field set for the previous input survives into this
    // one.
    transport.answer = http::HttpResponse{};
    transport.answer.status = status;
    transport.answer.body = std::string(input.rest());
    auto request = sdk::makeRequest("GET", "/feed");
    sdk::addQuery(request, "limit", 20);
    Records::read(record, client, request);
    (void)api::httpError(status, transport.answer.body);
    return 0;
}
