// The local service's uploads and composer reads: a single upload through the loopback storage to a
// published voxlet at the top of the feed, parts that must all arrive, and the records the composer
// reads back in the client's own shapes.

#include "fakeservice/service_fixture.h"

#include "audio/wav_bytes.h"

#include "sdk/models/audio_file.h"
#include "sdk/models/bubble_pages.h"
#include "sdk/models/subscription.h"
#include "sdk/models/upload.h"
#include "sdk/models/user_settings_response.h"
#include "sdk/models/zone_list.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace sonvela::fakeservice {
namespace {

using nlohmann::json;

// Adds request helpers to the signed-in fixture. They go through the fixture's `api` client, and
// `post` also carries its bearer token. Failures inside them are recorded with EXPECT, so a test
// keeps running after one unless its own ASSERT stops it.
class UploadRoutes : public fixture::SignedInServiceTest {
protected:
    // The answer is parsed whatever its status, so expected refusals such as the 400s below must
    // carry a JSON body too; text that isn't JSON makes `json::parse` throw and fails the test. A
    // request that got no answer returns a null value after the recorded failure.
    json post(const std::string& path, const json& body, int status = 200) {
        auto res = api->Post(path, bearer(), body.dump(), "application/json");
        EXPECT_TRUE(res) << path;
        if (!res)
            return {};
        EXPECT_EQ(res->status, status) << path << ": " << res->body;
        return json::parse(res->body);
    }
    /// Sends bytes to a storage address of this service; the ETag.
    std::string put(const std::string& url, std::size_t bytes) {
        // The service hands out absolute addresses while `api` is already bound to the host, so
        // only the part from `/storage/` on is sent, query included. An address without that
        // marker makes `substr` throw, which fails the test.
        const auto path = url.substr(url.find("/storage/"));
        auto res = api->Put(path, std::string(bytes, 'a'), "audio/ogg");
        EXPECT_TRUE(res && res->status == 200) << path;
        // An empty result means that no answer came or that it had no ETag, which is why callers
        // can check the upload with `empty()` alone.
        return res ? res->get_header_value("ETag") : "";
    }
};

/// `seconds` of a sine at `frequency`, as a mono 8 kHz WAV file.
std::string toneFile(double seconds, double frequency) {
    // The sample count is seconds times rate, cut to a whole number: 14.6 s gives 116,800 samples.
    // The amplitude of 9000 stays well inside the 16-bit range, so no sample overflows in the
    // cast.
    constexpr std::uint32_t rate = 8000;
    std::vector<std::int16_t> samples(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(
            9000.0 * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    return audio::wavBytes(samples, rate);
}

// Uploads real file contents instead of filler and fetches them back, so tests can compare the
// bytes and the length the service reports for them.
class StoredAudio : public UploadRoutes {
protected:
    /// Uploads `bytes` in one PUT to a completed audio file; its id.
    std::string upload(const std::string& bytes, const std::string& filename,
                       std::optional<double> sent = {}) {
        // `duration_sec` is left out entirely when the caller gives none, so the service can tell
        // an unsent length from a sent one. The tests below rely on both forms.
        json create{{"bytes", bytes.size()}, {"filename", filename}, {"mime", "audio/wav"}};
        if (sent)
            create["duration_sec"] = *sent;
        const auto slot = post("/uploads/audio/create", create).get<sdk::models::CreateUploadResponse>().data;
        const auto url = slot.putUrl.value_or("");
        auto res = api->Put(url.substr(url.find("/storage/")), bytes, "audio/wav");
        EXPECT_TRUE(res && res->status == 200);
        // Completing comes after the PUT because it closes the upload; only then is the id fit to
        // be attached to a voxlet, comment or message.
        post("/uploads/audio/complete",
             {{"audioFileId", slot.audioFileId}, {"objectKey", slot.objectKey}, {"bytes", bytes.size()}});
        return slot.audioFileId;
    }
    /// What the signed address of an `.../audio` answer serves.
    std::string served(const std::string& audioPath) {
        // Playback takes two requests: a member's GET that answers with `data.signedUrl`, then a
        // GET of that address without the bearer token. The second uses only the path from `/dev/`
        // on, as the client already knows the host.
        auto answer = api->Get(audioPath, bearer());
        EXPECT_TRUE(answer && answer->status == 200) << audioPath;
        if (!answer || answer->status != 200)
            return {};
        const std::string url = json::parse(answer->body)["data"]["signedUrl"];
        auto file = api->Get(url.substr(url.find("/dev/")));
        EXPECT_TRUE(file && file->status == 200) << url;
        return file ? file->body : std::string();
    }
};

// A recording comes back as it went up, listed with its own length, wherever it was posted.
TEST_F(StoredAudio, ARecordingPlaysBackWithItsOwnLengthAndSamples) {
    // The three takes differ in both length and pitch, so a route that served another post's audio
    // would fail on the bytes and on the duration. The fraction in 14.6 matters: cutting gives 14
    // where rounding would give 15.
    const auto voxletTake = toneFile(14.6, 440);
    const auto commentTake = toneFile(9, 660);
    const auto messageTake = toneFile(6, 880);

    const auto voxlet =
        post("/voxlets", {{"audio_file_id", upload(voxletTake, "take.wav")}, {"title", "Mine"}}, 201)["data"];
    EXPECT_EQ(voxlet["duration_seconds"], 14) << "14.6 s reads 0:14 here as in the composer and the player";
    const std::string voxletId = voxlet["public_id"];
    // Comparing inside EXPECT_TRUE makes a failure print the short note instead of both
    // recordings, each over 100,000 samples long.
    EXPECT_TRUE(served("/voxlets/" + voxletId + "/audio") == voxletTake) << "not the voxlet's own take";

    const auto comment = post("/voxlets/" + voxletId + "/comments",
                              {{"audio_file_id", upload(commentTake, "c.wav")}}, 201)["data"];
    EXPECT_EQ(comment["content"]["duration_seconds"], 9);
    EXPECT_TRUE(served("/comments/" + comment["public_id"].get<std::string>() + "/audio") == commentTake)
        << "not the comment's own take";

    // Conversation 102 has to exist in the seed data for the signed-in account. A message is
    // addressed by its numeric `id`, unlike voxlets and comments, which use a string `public_id`,
    // hence the conversion when the audio path is built.
    const auto message =
        post("/conversations/102/messages", {{"audio_file_id", upload(messageTake, "m.wav")}}, 201)["data"];
    EXPECT_EQ(message["content"]["duration_seconds"], 6);
    EXPECT_EQ(served("/messages/" + std::to_string(message["id"].get<std::int64_t>()) + "/audio"),
              messageTake);
}

// Bytes no decoder reads keep the length the client sent; with none, the stand-in's.
TEST_F(StoredAudio, UnreadableBytesTakeTheLengthTheClientSent) {
    // The same 3000 bytes are uploaded twice, so the only thing that can change the result is the
    // sent length: 12.6 is cut to 12, and without one the voxlet reads 30.
    const std::string noise(3000, 'a');
    EXPECT_EQ(post("/voxlets", {{"audio_file_id", upload(noise, "n.opus", 12.6)}, {"title", "Sent"}},
                   201)["data"]["duration_seconds"],
              12);
    EXPECT_EQ(post("/voxlets", {{"audio_file_id", upload(noise, "n.opus")}, {"title", "Unsaid"}},
                   201)["data"]["duration_seconds"],
              30);
}

// Walks one small file through its whole life: slot, bytes, completion, voxlet, feed. The order is
// the point, since the same audio id is refused before its bytes arrive and accepted afterwards.
TEST_F(UploadRoutes, ASingleUploadBecomesAVoxletAtTheTopOfTheFeed) {
    const auto slot =
        post("/uploads/audio/create", {{"bytes", 5000}, {"filename", "t.opus"}, {"mime", "audio/ogg"}})
            .get<sdk::models::CreateUploadResponse>()
            .data;
    ASSERT_EQ(slot.strategy, "single");
    ASSERT_TRUE(slot.putUrl.has_value());
    // `rfind` with position 0 can match only at the start, so this is a prefix test: 0 when the
    // address begins with the loopback host, `npos` otherwise. The port is left open because it
    // isn't fixed here.
    EXPECT_EQ(slot.putUrl->rfind("http://127.0.0.1:", 0), 0u);
    // The slot exists but holds no bytes yet, so the voxlet is refused with 400. The refusal must
    // not use up the slot, because the same id is uploaded to and published below.
    post("/voxlets", {{"audio_file_id", slot.audioFileId}, {"title", "Too soon"}}, 400);
    EXPECT_FALSE(put(*slot.putUrl, 5000).empty());
    post("/uploads/audio/complete", {{"audioFileId", slot.audioFileId},
                                     {"objectKey", slot.objectKey},
                                     {"bytes", 5000},
                                     {"mime", "audio/ogg"}});
    auto status = api->Get("/audiofiles/" + slot.audioFileId + "/status", bearer());
    ASSERT_TRUE(status && status->status == 200);
    EXPECT_EQ(json::parse(status->body)["data"]["status"], "completed");

    const auto voxlet = post("/voxlets",
                             {{"audio_file_id", slot.audioFileId},
                              {"title", "Morning"},
                              {"status", "published"},
                              {"zone_slug", "voxlets"},
                              {"visibility", "public"}},
                             201)["data"];
    // The feed is read without a token, so the new voxlet has to be visible to a guest. It must be
    // the very first item, ahead of the seeded ones.
    auto feed = api->Get("/feeds/all?limit=25");
    ASSERT_TRUE(feed && feed->status == 200);
    const auto first = json::parse(feed->body)["data"]["items"][0];
    EXPECT_EQ(first["public_id"], voxlet["public_id"]);
    EXPECT_EQ(first["title"], "Morning");
    EXPECT_EQ(first["author"]["id"], account.userId);
}

TEST_F(UploadRoutes, PartsMustAllArriveBeforeTheUploadCompletes) {
    // At 20,000,000 bytes the service chooses multipart, where the 5000 bytes above got a single
    // PUT. With parts of 8,388,608 bytes that makes two full parts, 16,777,216 bytes together, and
    // a last one of 3,222,784.
    const std::int64_t size = 20'000'000;
    const auto slot =
        post("/uploads/audio/create", {{"bytes", size}, {"filename", "l.mp3"}, {"mime", "audio/mpeg"}})
            .get<sdk::models::CreateUploadResponse>()
            .data;
    ASSERT_EQ(slot.strategy, "multipart");
    ASSERT_EQ(slot.partSize, 8'388'608);
    // Each part needs an address of its own, signed for the object key, the part number and the
    // upload id together.
    const auto signedUrl = [&](int part) {
        return post("/uploads/audio/sign-part", {{"objectKey", slot.objectKey},
                                                 {"partNumber", part},
                                                 {"uploadId", *slot.uploadId}})["data"]["url"]
            .get<std::string>();
    };
    put(signedUrl(1), 8'388'608);
    put(signedUrl(2), 8'388'608);
    const json complete{{"audioFileId", slot.audioFileId},
                        {"objectKey", slot.objectKey},
                        {"bytes", size},
                        {"mime", "audio/mpeg"},
                        {"uploadId", *slot.uploadId}};
    // With two of three parts stored, completion answers 400 and must leave the upload open: the
    // identical request succeeds once part 3 is in.
    post("/uploads/audio/complete", complete, 400);
    put(signedUrl(3), 3'222'784);
    post("/uploads/audio/complete", complete);
}

// Four answers are converted into the client's own models, so a change in the service's JSON shape
// shows up here and not first in the composer. Zones are read without a token, the other three
// with one.
TEST_F(UploadRoutes, TheComposersReadsFitTheClientsRecords) {
    auto zones = api->Get("/zones?limit=100");
    ASSERT_TRUE(zones && zones->status == 200);
    EXPECT_FALSE(json::parse(zones->body).get<sdk::models::ZonesListResponse>().data.zones.empty());
    auto bubbles = api->Get("/bubbles/mine", bearer());
    ASSERT_TRUE(bubbles && bubbles->status == 200);
    const auto items = json::parse(bubbles->body).get<sdk::models::ListMyBubblesResponse>().data.items;
    ASSERT_FALSE(items.empty());
    EXPECT_TRUE(items[0].my_role.has_value());
    auto settings = api->Get("/settings", bearer());
    ASSERT_TRUE(settings && settings->status == 200);
    // The order of the settings counts: the default visibility must come first. `at(0)` throws on
    // an empty list, so a missing setting fails the test instead of reading out of bounds.
    EXPECT_EQ(json::parse(settings->body).get<sdk::models::UserSettingsResponse>().data.at(0).key,
              "privacy.default_visibility");
    auto plan = api->Get("/subscriptions/me", bearer());
    ASSERT_TRUE(plan && plan->status == 200);
    EXPECT_EQ(json::parse(plan->body).get<sdk::models::MySubscriptionResponse>().data.url_imports_per_day, 5);
    // The same path that worked with a token must answer 401 without one, since "mine" has no
    // meaning for a guest.
    auto guest = api->Get("/bubbles/mine");
    ASSERT_TRUE(guest);
    EXPECT_EQ(guest->status, 401);
}

TEST_F(UploadRoutes, AnImportNeedsTheRightsAndHttpsAndCountsForTheDay) {
    struct Case {
        const char* name;
        json body;
        int status;
    };
    // The cases share one running service, and the order of the rows doesn't affect the final
    // count: two are refused and one succeeds, so the day's total must be 1.
    const Case cases[] = {
        {"rights not acknowledged", {{"url", "https://soundcloud.com/river/dawn"}}, 400},
        {"plain http", {{"url", "http://example.com/dawn.mp3"}, {"rights_acknowledged", true}}, 400},
        {"an https link", {{"url", "https://soundcloud.com/river/dawn"}, {"rights_acknowledged", true}}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = post("/uploads/audio/from-url", c.body, c.status);
        if (c.status != 200)
            continue;
        // An import needs no separate complete call: its audio file already reads completed when
        // the reply arrives, so there is no waiting or polling here.
        const auto imported = reply.get<sdk::models::AudioImportResponse>().data;
        auto status = api->Get("/audiofiles/" + imported.audioFileId + "/status", bearer());
        ASSERT_TRUE(status && status->status == 200);
        EXPECT_EQ(json::parse(status->body)["data"]["status"], "completed");
    }
    auto summary = api->Get("/summary", bearer());
    ASSERT_TRUE(summary && summary->status == 200);
    // The default of -1 keeps a missing counter apart from a counter that stands at 0; neither
    // equals the expected 1.
    EXPECT_EQ(json::parse(summary->body)["data"]["limits"].value("imports_used_today", -1), 1)
        << "only the import that went through counts";
}

// The service as scripts/run starts it, with client keys: storage is reached by its signed address
// alone, as the uploader sends it (no API key, no token), and an address that is not the one it
// signed is refused in the storage's own words.
TEST(SignedStorage, TakesSignedAddressesWithoutTheApiKeyAndRefusesOthers) {
    auto seed = loadSeedFile(fixture::sampleSeedPath(), std::chrono::system_clock::now());
    ASSERT_TRUE(seed.ok());
    // The account is copied out before the seed is moved into the service, since the moved-from
    // value can no longer be relied on for the email and code used to sign in.
    const auto account = seed.value().account;
    FakeService service(std::move(seed).value(), ClientKeys{"local-api-key", "local-anon-key"});
    ASSERT_TRUE(service.start({}).ok());
    // Sign-in and the API listen on separate ports, and each takes its own key: `apikey` with the
    // anon key here, `X-API-Key` with the API key below.
    httplib::Client auth("127.0.0.1", service.ports().auth);
    auto signedIn =
        auth.Post("/auth/v1/verify", {{"apikey", "local-anon-key"}},
                  json{{"type", "email"}, {"email", account.email}, {"token", account.code}}.dump(),
                  "application/json");
    ASSERT_TRUE(signedIn && signedIn->status == 200);
    // These headers are used only to create the slot. The PUTs further down send none of them, so
    // what they are granted rests on the address alone.
    const httplib::Headers member{
        {"Authorization", "Bearer " + json::parse(signedIn->body)["access_token"].get<std::string>()},
        {"X-API-Key", "local-api-key"}};
    httplib::Client api("127.0.0.1", service.ports().api);
    auto created = api.Post("/uploads/audio/create", member,
                            json{{"bytes", 10}, {"filename", "t.wav"}, {"mime", "audio/wav"}}.dump(),
                            "application/json");
    ASSERT_TRUE(created && created->status == 200) << (created ? created->body : "");
    const auto slot = json::parse(created->body).get<sdk::models::CreateUploadResponse>().data;
    ASSERT_TRUE(slot.putUrl);
    const auto path = slot.putUrl->substr(slot.putUrl->find("/storage/"));
    EXPECT_NE(path.find("signature="), std::string::npos) << path;

    struct Case {
        const char* name;
        std::string path;
        int status;
        const char* code;
    };
    std::string altered = path;
    // The replacement always differs from the last character: a final 0 becomes 1, and anything
    // else becomes 0. Length and layout stay the same, so the refusal comes from the value and not
    // from a malformed address.
    altered.back() = altered.back() == '0' ? '1' : '0';
    const auto objectPath = path.substr(0, path.find('?'));
    const std::vector<Case> cases{
        {"no signature", objectPath, 403, "<Code>AccessDenied</Code>"},
        {"an altered signature", altered, 403, "<Code>SignatureDoesNotMatch</Code>"},
        {"another part than signed", objectPath + "?part=2&" + path.substr(path.find('?') + 1), 403,
         "<Code>SignatureDoesNotMatch</Code>"},
        {"the signed address, no key", path, 200, ""},
    };
    for (const auto& c : cases) {
        auto res = api.Put(c.path, std::string(10, 'a'), "audio/wav");
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name << ": " << res->body;
        EXPECT_NE(res->body.find(c.code), std::string::npos) << c.name << ": " << res->body;
        // Checked for refused and accepted requests alike: a 403 has to come from the storage's
        // signature check, not from the API key check in front of the other routes.
        EXPECT_EQ(res->body.find("INVALID_API_KEY"), std::string::npos) << c.name << ": storage wants no key";
    }
}

} // namespace
} // namespace sonvela::fakeservice
