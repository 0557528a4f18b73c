// The local service with its media server: the token route's join token is one the running server
// accepts, in the layout it checks (a tampered, expired or foreign one refused), closing a hangout
// ends its media room and kicks and bans send the member out of it, with the seeded speaker on the
// stage; without node or the npm packages the service runs with the loopback room. Every suite here
// starts with "Media" (ctest -L media) and skips, saying why, where node or deps/npm is missing.

#include "fakeservice/media_server.h"
#include "fakeservice/media_token.h"
#include "fakeservice/service_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

namespace sonvela::fakeservice {
namespace {

using fixture::eventually;
using fixture::kTheo;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kRoom = "hg-book-club";
// Starting Node, and an SDK participant with its speech clip, is slow on a busy machine.
constexpr auto kJoinWait = 60s;

/// Why the media server can't run on this machine, or empty.
std::string mediaMissing() {
    auto setup = resolveMediaSetup({{}, {}, {"probe", "probe"}});
    return setup ? std::string() : setup.error().message;
}

std::vector<std::string> parts(const std::string& token) {
    std::vector<std::string> out(1);
    for (const char c : token) {
        if (c == '.')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

json claimsOf(const std::string& token) {
    const auto p = parts(token);
    return p.size() == 3 ? json::parse(fromBase64Url(p[1]).value_or(""), nullptr, false) : json();
}

class MediaService : public ::testing::Test {
protected:
    void startService(bool seedSpeaker, std::string scriptDir = {}) {
        if (const auto missing = mediaMissing(); !missing.empty())
            GTEST_SKIP() << "no media server here: " << missing;
        auto seed = loadSeedFile(fixture::sampleSeedPath(), std::chrono::system_clock::now());
        ASSERT_TRUE(seed.ok()) << seed.error().message;
        account = seed.value().account;
        MediaOptions media;
        media.enabled = true;
        media.seedSpeaker = seedSpeaker;
        media.scriptDir = std::move(scriptDir);
        service = std::make_unique<FakeService>(std::move(seed).value(), ClientKeys{}, media);
        auto ports = service->start({});
        ASSERT_TRUE(ports.ok()) << ports.error().message;
        ASSERT_GT(ports.value().media, 0) << service->mediaProblem();
        api = std::make_unique<httplib::Client>("127.0.0.1", ports.value().api);
        mediaHttp = std::make_unique<httplib::Client>("127.0.0.1", ports.value().media);
        river = signIn("river");
        mina = signIn("mina");
    }

    struct Member {
        std::string token;
        std::string id;
    };
    Member signIn(const std::string& username) {
        auto res = api->Post("/dev/games/sign-in", json{{"username", username}}.dump(), "application/json");
        EXPECT_TRUE(res && res->status == 200);
        if (!res || res->status != 200)
            return {};
        const auto data = json::parse(res->body)["data"];
        return {data["access_token"], data["user_id"]};
    }

    int post(const std::string& path, const json& body, const Member& as, json* reply = nullptr) {
        auto res =
            api->Post(path, {{"Authorization", "Bearer " + as.token}}, body.dump(), "application/json");
        if (!res)
            return 0;
        if (reply)
            *reply = json::parse(res->body, nullptr, false)["data"];
        return res->status;
    }
    json get(const std::string& path, const Member& as) {
        auto res = api->Get(path, {{"Authorization", "Bearer " + as.token}});
        return res && res->status == 200 ? json::parse(res->body)["data"] : json();
    }

    /// The media server's answer to validate for `room`: "200 success" or "401 <reason>".
    std::string validate(const std::string& room, const std::string& token) {
        auto res =
            mediaHttp->Get("/rooms/" + room + "/rtc/v1/validate", {{"Authorization", "Bearer " + token}});
        return res ? std::to_string(res->status) + " " + res->body : "no answer";
    }

    /// Who the media server has in the room, through its control endpoint; its answer stays in
    /// `controlAnswer`.
    std::vector<std::string> inRoom(const std::string& room = kRoom) {
        const auto admin = mediaAdminToken(service->mediaKeys(), room, std::chrono::system_clock::now());
        auto res = mediaHttp->Get("/control/rooms/" + room + "/participants",
                                  {{"Authorization", "Bearer " + admin}});
        controlAnswer = res ? std::to_string(res->status) + " " + res->body : "no answer";
        const auto answer = res && res->status == 200 ? json::parse(res->body, nullptr, false) : json();
        participants =
            answer.is_object() && answer.contains("participants") ? answer["participants"] : json::array();
        std::vector<std::string> out;
        for (const auto& p : participants)
            out.push_back(p["identity"]);
        return out;
    }
    /// In the room with a published track: past its join, so a removal finds it settled.
    bool hasJoined(const std::string& identity) {
        inRoom();
        for (const auto& p : participants)
            if (p["identity"] == identity && !p["tracks"].empty())
                return true;
        return false;
    }
    bool isIn(const std::string& identity) {
        const auto now = inRoom();
        return std::find(now.begin(), now.end(), identity) != now.end();
    }

    SeedAccount account;
    std::unique_ptr<FakeService> service;
    std::unique_ptr<httplib::Client> api;
    std::unique_ptr<httplib::Client> mediaHttp;
    Member river;
    Member mina;
    std::string controlAnswer;
    json participants = json::array();
};

TEST_F(MediaService, TheTokenRouteSignsAJoinTokenInTheLayoutTheServerAccepts) {
    startService(false);
    if (IsSkipped() || HasFatalFailure())
        return;
    json reply;
    ASSERT_EQ(post(std::string("/hangouts/") + kRoom + "/token", json::object(), river, &reply), 200);
    EXPECT_EQ(reply["ws_url"],
              "ws://127.0.0.1:" + std::to_string(service->ports().media) + "/rooms/hg-book-club");
    EXPECT_EQ(reply["ice_servers"], json::array());
    const std::string token = reply["token"];
    EXPECT_EQ(json::parse(fromBase64Url(parts(token)[0]).value_or("")),
              (json{{"alg", "HS256"}, {"typ", "JWT"}}));
    const auto claims = claimsOf(token);
    EXPECT_EQ(claims["iss"], service->mediaKeys().apiKey);
    EXPECT_EQ(claims["sub"], account.userId);
    EXPECT_EQ(claims["name"], "River Okafor");
    EXPECT_EQ(json::parse(claims["metadata"].get<std::string>()), (json{{"handRaised", false}}));
    EXPECT_EQ(claims["video"]["room"], kRoom);
    EXPECT_EQ(claims["video"]["roomJoin"], true);
    EXPECT_EQ(claims["exp"].get<std::int64_t>() - claims["nbf"].get<std::int64_t>(), 6 * 3600);
    EXPECT_EQ(validate(kRoom, token), "200 success");
    EXPECT_EQ(service->mediaKeys().apiSecret.size(), 64u) << "a random secret for the run";

    // The metadata carries the member's hand as the state has it when the token is made.
    ASSERT_EQ(post(std::string("/hangouts/") + kRoom + "/token", json::object(), mina), 200);
    ASSERT_EQ(post(std::string("/hangouts/") + kRoom + "/hand", {{"state", "raised"}}, mina), 200);
    ASSERT_EQ(post(std::string("/hangouts/") + kRoom + "/token", json::object(), mina, &reply), 200);
    const auto minaClaims = claimsOf(reply["token"]);
    EXPECT_EQ(minaClaims["sub"], mina.id);
    EXPECT_EQ(minaClaims["name"], "Mina Castellanos");
    EXPECT_EQ(json::parse(minaClaims["metadata"].get<std::string>()), (json{{"handRaised", true}}));
}

TEST_F(MediaService, TheServerRefusesTamperedExpiredAndForeignTokens) {
    startService(false);
    if (IsSkipped() || HasFatalFailure())
        return;
    json reply;
    ASSERT_EQ(post(std::string("/hangouts/") + kRoom + "/token", json::object(), mina, &reply), 200);
    const std::string good = reply["token"];
    const auto p = parts(good);
    auto claims = claimsOf(good);
    claims["sub"] = account.userId;
    const std::string tampered = p[0] + "." + base64Url(claims.dump()) + "." + p[2];

    ASSERT_EQ(post("/hangouts", {{"title", "Night owls"}, {"visibility", "public"}}, mina, &reply), 201);
    const std::string other = reply["id"];
    ASSERT_EQ(post("/hangouts/" + other + "/token", json::object(), mina, &reply), 200);
    const std::string foreign = reply["token"];
    EXPECT_EQ(validate(other, foreign), "200 success");

    const MediaJoin join{mina.id, "Mina Castellanos", "{}", kRoom};
    const auto now = std::chrono::system_clock::now();
    struct Case {
        const char* name;
        std::string token;
        const char* reason;
    };
    const Case cases[] = {
        {"claims changed after signing", tampered, "signature is invalid"},
        {"expired an hour ago", mediaJoinToken(service->mediaKeys(), join, now - 7h), "token is expired"},
        {"signed with another secret",
         mediaJoinToken({service->mediaKeys().apiKey, "not-the-secret"}, join, now), "signature is invalid"},
        {"another hangout's token", foreign, "another room"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = validate(kRoom, c.token);
        EXPECT_EQ(answer.rfind("401 ", 0), 0u) << answer;
        EXPECT_NE(answer.find(c.reason), std::string::npos) << answer;
    }
}

TEST_F(MediaService, KicksAndBansSendTheMemberOutOfTheMediaRoom) {
    startService(true);
    if (IsSkipped() || HasFatalFailure())
        return;
    // The seeded speaker is on the stage before anyone joins, so the list and the state count him;
    // the weather desk's speaker is the program's alone.
    const auto list = get("/hangouts?visibility=public&status=open&limit=50", river);
    ASSERT_EQ(list["hangouts"].size(), 2u);
    EXPECT_EQ(list["hangouts"][0]["id"], kRoom);
    EXPECT_EQ(list["hangouts"][0]["occupancy"], (json{{"on_stage", 1}, {"audience", 0}}));
    EXPECT_EQ(list["hangouts"][1]["occupancy"], (json{{"on_stage", 0}, {"audience", 0}}));
    const auto state = get(std::string("/hangouts/") + kRoom + "/state", river);
    ASSERT_EQ(state["participants"].size(), 1u);
    EXPECT_EQ(state["participants"][0]["profile"]["id"], kTheo);
    EXPECT_EQ(state["participants"][0]["profile"]["full_name"], "Theo Whitfield");
    EXPECT_TRUE(state["participants"][0]["is_speaker"]);

    auto setup = resolveMediaSetup({{}, {}, service->mediaKeys()});
    ASSERT_TRUE(setup.ok()) << setup.error().message;
    auto minaSpeaks =
        startSeedSpeaker(setup.value(), service->ports().media, kRoom, mina.id, "Mina Castellanos");
    ASSERT_TRUE(minaSpeaks.ok()) << minaSpeaks.error().message;
    ASSERT_TRUE(eventually([&] { return hasJoined(kTheo) && hasJoined(mina.id); }, kJoinWait))
        << "the control endpoint says " << controlAnswer;

    ASSERT_EQ(post(std::string("/hangouts/") + kRoom + "/kick", {{"target_profile_id", mina.id}}, river),
              200);
    EXPECT_TRUE(eventually([&] { return !isIn(mina.id); }, 10s)) << controlAnswer;
    EXPECT_TRUE(isIn(kTheo)) << "only the kicked member leaves";
    // Sent out for good: the speaker does not come back.
    EXPECT_TRUE(eventually([&] { return !minaSpeaks.value().running(); }, 10s));

    ASSERT_EQ(post(std::string("/hangouts/") + kRoom + "/ban", {{"target_profile_id", kTheo}}, river), 200);
    EXPECT_TRUE(eventually([&] { return inRoom().empty(); }, 10s)) << controlAnswer;
    EXPECT_EQ(get(std::string("/hangouts/") + kRoom + "/state", river)["participants"].size(), 0u);
}

// The service keeps the media room's view of a participant as its own: a raised hand changes the
// participant's metadata there through the room's controls, and a token gives the right to send
// sound only to someone on the stage, so that a member moved there is given it.
TEST_F(MediaService, AHandReachesTheMediaRoomAndOnlyTheStageMayPublish) {
    startService(true);
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto canPublish = [&](const Member& as) {
        json reply;
        EXPECT_EQ(post(std::string("/hangouts/") + kRoom + "/token", json::object(), as, &reply), 200);
        return claimsOf(reply["token"])["video"]["canPublish"];
    };
    EXPECT_EQ(canPublish(river), true) << "the host";
    EXPECT_EQ(canPublish(mina), false) << "in the audience";

    auto setup = resolveMediaSetup({{}, {}, service->mediaKeys()});
    ASSERT_TRUE(setup.ok()) << setup.error().message;
    auto minaThere =
        startSeedSpeaker(setup.value(), service->ports().media, kRoom, mina.id, "Mina Castellanos");
    ASSERT_TRUE(minaThere.ok()) << minaThere.error().message;
    ASSERT_TRUE(eventually([&] { return isIn(mina.id); }, kJoinWait)) << controlAnswer;
    const auto metadataOf = [&](const std::string& identity) {
        inRoom();
        for (const auto& p : participants)
            if (p["identity"] == identity)
                return json::parse(p["metadata"].get<std::string>(), nullptr, false);
        return json();
    };
    // (The speaker signs its own token, so the room knows no hand of hers yet.)
    ASSERT_EQ(post(std::string("/hangouts/") + kRoom + "/hand", {{"state", "raised"}}, mina), 200);
    EXPECT_TRUE(eventually(
        [&] {
            return metadataOf(mina.id) == json{{"handRaised", true}};
        },
        10s))
        << controlAnswer;

    ASSERT_EQ(post(std::string("/hangouts/") + kRoom + "/approve", {{"target_profile_id", mina.id}}, river),
              200);
    EXPECT_TRUE(eventually(
        [&] {
            return metadataOf(mina.id) == json{{"handRaised", false}};
        },
        10s))
        << "the hand goes down with the move to the stage: " << controlAnswer;
    EXPECT_EQ(canPublish(mina), true) << "on the stage";
}

// The media server tells the service who leaves its room: a member who leaves is no longer counted,
// and one whose program ended without a leave is not counted either, though kept for a rejoin.
TEST_F(MediaService, WhoLeavesTheMediaRoomIsNoLongerCounted) {
    startService(false);
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto occupancy = [&] {
        return get("/hangouts?visibility=public&status=open&limit=50", river)["hangouts"][0]["occupancy"];
    };
    auto setup = resolveMediaSetup({{}, {}, service->mediaKeys()});
    ASSERT_TRUE(setup.ok()) << setup.error().message;
    const struct {
        const char* name;
        bool ownLeave;
        std::size_t inStateAfter;
    } cases[] = {{"her own leave", true, 0}, {"her program killed", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(post(std::string("/hangouts/") + kRoom + "/token", json::object(), mina), 200);
        EXPECT_EQ(occupancy(), (json{{"on_stage", 0}, {"audience", 1}}));
        auto there =
            startSeedSpeaker(setup.value(), service->ports().media, kRoom, mina.id, "Mina Castellanos");
        ASSERT_TRUE(there.ok()) << there.error().message;
        // Past her join, so that her own leave is a leave and not a join given up.
        ASSERT_TRUE(eventually([&] { return hasJoined(mina.id); }, kJoinWait)) << controlAnswer;
        if (c.ownLeave)
            there.value().stop(5s);
        else
            ASSERT_EQ(kill(there.value().pid(), SIGKILL), 0);
        EXPECT_TRUE(eventually(
            [&] {
                return occupancy() == json{{"on_stage", 0}, {"audience", 0}};
            },
            10s))
            << occupancy();
        EXPECT_EQ(get(std::string("/hangouts/") + kRoom + "/state", river)["participants"].size(),
                  c.inStateAfter);
    }
}

TEST_F(MediaService, ClosingTheHangoutEndsItsMediaRoom) {
    startService(true);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(eventually([&] { return hasJoined(kTheo); }, kJoinWait))
        << "the seeded speaker never joined: " << controlAnswer;
    ASSERT_EQ(post(std::string("/hangouts/") + kRoom + "/close", json::object(), river), 200);
    EXPECT_TRUE(eventually([&] { return inRoom().empty(); }, 10s)) << controlAnswer;
    EXPECT_EQ(post(std::string("/hangouts/") + kRoom + "/token", json::object(), river), 410);
}

/// The token route's answer for the member: the HTTP status, and the error's code and message or
/// the media address.
struct TokenAnswer {
    int status = 0;
    std::string code;
    std::string message;
    std::string url;
};

// A media server that ends is noticed: while it is away the token route refuses with why instead of
// naming the dead server, and then it names a server that runs again, where the seeded speaker is
// back on the stage. One that can't start again leaves the route refusing with a clear error.
TEST_F(MediaService, AMediaServerThatEndsIsStartedAgainAndNoTokenNamesItWhileItIsDown) {
    // A copy of the scripts, so the second round can take the server's script away.
    test::TempDir scripts;
    std::error_code ec;
    std::filesystem::copy(sourceMediaPaths().scriptDir, scripts.path(),
                          std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    startService(true, scripts.path().string());
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto askToken = [&] {
        auto res = api->Post(std::string("/hangouts/") + kRoom + "/token",
                             {{"Authorization", "Bearer " + river.token}}, "{}", "application/json");
        TokenAnswer answer;
        if (!res)
            return answer;
        answer.status = res->status;
        const auto body = json::parse(res->body, nullptr, false);
        if (res->status == 200) {
            answer.url = body["data"].value("ws_url", "");
        } else if (body.contains("error")) {
            answer.code = body["error"].value("code", "");
            answer.message = body["error"].value("message", "");
        }
        return answer;
    };
    const std::string deadUrl = mediaRoomUrl(service->ports().media, kRoom);
    ASSERT_EQ(askToken().url, deadUrl);
    ASSERT_TRUE(eventually([&] { return hasJoined(kTheo); }, kJoinWait)) << controlAnswer;

    const pid_t first = service->mediaServerPid();
    ASSERT_GT(first, 0);
    ASSERT_EQ(kill(first, SIGKILL), 0);
    TokenAnswer refusedWhileDown;
    TokenAnswer back;
    // The dead address may still go out in the moment before the service looks.
    ASSERT_TRUE(eventually(
        [&] {
            const auto answer = askToken();
            if (answer.status == 503)
                refusedWhileDown = answer;
            back = answer;
            return answer.status == 200 && answer.url != deadUrl;
        },
        kJoinWait))
        << back.status << " " << back.code << " " << back.message << " " << back.url;
    EXPECT_EQ(refusedWhileDown.code, "MEDIA_UNAVAILABLE");
    EXPECT_EQ(refusedWhileDown.message, "The hangout's sound server stopped; it is being restarted.");
    const int port = std::stoi(back.url.substr(std::string("ws://127.0.0.1:").size()));
    EXPECT_EQ(back.url, mediaRoomUrl(port, kRoom));
    mediaHttp = std::make_unique<httplib::Client>("127.0.0.1", port);
    EXPECT_TRUE(eventually([&] { return hasJoined(kTheo); }, kJoinWait))
        << "the seeded speaker is back on the new server: " << controlAnswer;

    // A server that can't start again: the route says so and hands out no address.
    std::filesystem::remove(scripts.path() / "server.mjs", ec);
    ASSERT_FALSE(ec);
    const pid_t second = service->mediaServerPid();
    ASSERT_NE(second, first);
    ASSERT_EQ(kill(second, SIGKILL), 0);
    EXPECT_TRUE(eventually(
        [&] {
            back = askToken();
            return back.status == 503 && back.message == "The hangout's sound server isn't running.";
        },
        kJoinWait))
        << back.status << " " << back.code << " " << back.message << " " << back.url;
    EXPECT_EQ(back.code, "MEDIA_UNAVAILABLE");
}

// Without what the media server needs the service still starts, says why, and hands out tokens
// for the loopback room as before. Needs neither node nor the packages.
TEST(MediaAbsent, WithoutNodeOrItsPackagesTheServiceUsesTheLoopbackRoom) {
    test::TempDir empty;
    struct Case {
        const char* name;
        MediaOptions media;
        const char* says;
    };
    MediaOptions noNode, noScripts, noPackages;
    noNode.node = (empty.path() / "node").string();
    // Any program stands in for node where the check after it is the one that fails.
    noScripts.node = noPackages.node = "/bin/sh";
    noScripts.scriptDir = empty.path().string();
    noPackages.npmDir = empty.path().string();
    const Case cases[] = {
        {"node missing", noNode, "node was not found"},
        {"scripts missing", noScripts, "server.mjs is not in"},
        {"packages missing", noPackages, "npm packages are not installed"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        c.media.enabled = true;
        auto seed = loadSeedFile(fixture::sampleSeedPath(), std::chrono::system_clock::now());
        ASSERT_TRUE(seed.ok());
        const auto id = seed.value().account.userId;
        const auto code = seed.value().account.code;
        const auto email = seed.value().account.email;
        FakeService service(std::move(seed).value(), {}, c.media);
        auto ports = service.start({});
        ASSERT_TRUE(ports.ok()) << ports.error().message;
        EXPECT_EQ(ports.value().media, 0);
        EXPECT_NE(service.mediaProblem().find(c.says), std::string::npos) << service.mediaProblem();
        EXPECT_EQ(json::parse(service.portsJson())["media"], 0);

        httplib::Client auth("127.0.0.1", ports.value().auth);
        auto signedIn =
            auth.Post("/auth/v1/verify", json{{"type", "email"}, {"email", email}, {"token", code}}.dump(),
                      "application/json");
        ASSERT_TRUE(signedIn && signedIn->status == 200);
        const std::string access = json::parse(signedIn->body)["access_token"];
        httplib::Client api("127.0.0.1", ports.value().api);
        auto token = api.Post(std::string("/hangouts/") + kRoom + "/token",
                              {{"Authorization", "Bearer " + access}}, "{}", "application/json");
        ASSERT_TRUE(token && token->status == 200);
        const auto data = json::parse(token->body)["data"];
        EXPECT_EQ(data["ws_url"], "loopback://hangouts/hg-book-club");
        EXPECT_EQ(data["token"].get<std::string>().rfind("lb1|" + id + "|", 0), 0u);
        // No seeded speaker without a media room to speak in.
        const auto state =
            api.Get(std::string("/hangouts/") + kRoom + "/state", {{"Authorization", "Bearer " + access}});
        ASSERT_TRUE(state && state->status == 200);
        EXPECT_EQ(json::parse(state->body)["data"]["participants"].size(), 1u);
    }
}

} // namespace
} // namespace sonvela::fakeservice
