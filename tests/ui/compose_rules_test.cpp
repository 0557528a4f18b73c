// The composer's rules without a window: the order of the publish checks, the body sent for a
// bubble and for a zone, the destinations and the selection kept across rebuilds, the saved default
// visibility and the spoken upload progress.

#include "sdk/models/bubble.h"
#include "sdk/models/zone_list.h"
#include "sdk/requests/compose_requests.h"
#include "ui/compose/compose_rules.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>

#include <unistd.h>

namespace sonvela::ui {
namespace {

using format::PostTarget;
using nlohmann::json;

// The keys come back as a set, so a comparison ignores their order and fails on an extra key as
// well as on a missing one. Only the top level is read.
std::set<std::string> keysOf(const json& j) {
    std::set<std::string> keys;
    for (const auto& [key, value] : j.items())
        keys.insert(key);
    return keys;
}

// Cases that hold several problems at once fix the order: a cool-down, a running recording and an
// empty title together must give the cool-down's sentence alone.
TEST(PublishRefusal, ChecksInTheirOrder) {
    const PostTarget zone{false, "voxlets", "Voxlets"};
    PublishState ready;
    ready.audioFileId = "af-1";
    ready.title = "Dawn";
    // The state holds a pointer that its copies share, so zone has to outlive the whole table.
    ready.target = &zone;
    struct Case {
        const char* what;
        PublishState state;
        std::optional<PublishRefusal> expected;
    };
    auto with = [&ready](auto change) {
        PublishState s = ready;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"a cool-down comes first", with([](PublishState& s) {
             s.postLimitText = "You can post again in 2 minutes.";
             s.recording = true;
             s.title = "";
         }),
         PublishRefusal{"You can post again in 2 minutes.", ""}},
        {"recording before a missing title", with([](PublishState& s) {
             s.recording = true;
             s.title = "";
         }),
         PublishRefusal{"Stop recording first", "record"}},
        {"preparing", with([](PublishState& s) {
             // The audio id is missing here too, and without preparing that would read "Add audio
             // first"; the preparing check must come before the one for audio.
             s.preparing = true;
             s.audioFileId.reset();
         }),
         PublishRefusal{"Still preparing the audio. Publish when it says ready.", "audio_status"}},
        {"no audio", with([](PublishState& s) { s.audioFileId.reset(); }),
         PublishRefusal{"Add audio first", "source"}},
        {"no audio after a failed upload", with([](PublishState& s) {
             s.audioFileId.reset();
             s.audioFailure = "The storage service refused the upload (HTTP 403).";
         }),
         PublishRefusal{
             "Add audio first. The last try failed: The storage service refused the upload (HTTP 403).",
             "source"}},
        {"a title of blanks", with([](PublishState& s) { s.title = " \t "; }),
         PublishRefusal{"Add a title", "title"}},
        {"no destination", with([](PublishState& s) { s.target = nullptr; }),
         PublishRefusal{"Choose where this goes", "target"}},
        {"ready", ready, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(publishRefusal(c.state), c.expected) << c.what;
}

// One visibility, "followers", is passed for both destinations, yet it may appear in the zone's
// body alone: the exact key set fails if a bubble post carries visibility or zone_slug.
TEST(VoxletBody, KeysForABubbleAndAZone) {
    struct Case {
        PostTarget target;
        std::set<std::string> keys;
        json destination;
    };
    const Case cases[] = {
        {{true, "bb-1", "Book club bubble"},
         {"audio_file_id", "bubble_id", "is_ai", "is_explicit", "status", "title"},
         {{"bubble_id", "bb-1"}}},
        {{false, "music", "Music"},
         {"audio_file_id", "is_ai", "is_explicit", "status", "title", "visibility", "zone_slug"},
         {{"zone_slug", "music"}, {"visibility", "followers"}}},
    };
    for (const auto& c : cases) {
        // The body is copied into a value because the request is a temporary that ends with this
        // statement. The title's outer blanks and newline must be gone, and the two flags, true
        // then false, become is_explicit and is_ai.
        const json body = *sdk::publishVoxletRequest(
                               voxletBody("af-1", "  Dawn chorus \n", c.target, "followers", true, false))
                               .body;
        EXPECT_EQ(keysOf(body), c.keys) << c.target.label;
        EXPECT_EQ(body["title"], "Dawn chorus");
        EXPECT_EQ(body["status"], "published");
        EXPECT_EQ(body["is_explicit"], true);
        EXPECT_EQ(body["is_ai"], false);
        for (const auto& [key, value] : c.destination.items())
            EXPECT_EQ(body[key], value) << key;
    }
}

// Leaving canPost out keeps can_post unset, which is not the same as false: RebuildTargets expects
// an unset zone to be offered and a false one to be left out.
sdk::models::Zone zone(std::string slug, std::string name, std::optional<bool> canPost = std::nullopt) {
    sdk::models::Zone z;
    z.slug = std::move(slug);
    z.name = std::move(name);
    z.can_post = canPost;
    return z;
}

sdk::models::Bubble bubble(std::string id, std::string name, std::optional<std::string> role) {
    sdk::models::Bubble b;
    b.public_id = std::move(id);
    b.name = std::move(name);
    b.my_role = std::move(role);
    return b;
}

// Four of the six entries survive: News refuses posts and Strangers has no role. Voxlets moves to
// the front with its blanks trimmed, the bubble follows, then the other zones. Music stands before
// books, as in byte order, where a capital M is smaller than a small b.
TEST(RebuildTargets, OrderDefaultAndKeptSelection) {
    const auto targets = format::postTargets(
        {zone("books", "books"), zone("music", "Music"), zone("voxlets", " Voxlets "),
         zone("news", "News", false)},
        {bubble("bb-1", "Book club", "member"), bubble("bb-2", "Strangers", std::nullopt)});
    const std::vector<PostTarget> expected = {{false, "voxlets", "Voxlets"},
                                              {true, "bb-1", "Book club bubble"},
                                              {false, "music", "Music"},
                                              {false, "books", "books"}};
    EXPECT_EQ(targets, expected);

    struct Case {
        const char* what;
        std::optional<PostTarget> before;
        std::string preferred;
        // An index into targets: 0 is Voxlets, 1 the bubble, 2 Music and 3 books.
        std::optional<std::size_t> selection;
        bool missing;
    };
    // An earlier choice is found again by its kind and key, so a changed label does not lose it. A
    // preferred bubble beats it, but if that bubble is not in the list, as with bb-2, the earlier
    // choice stays (Music, 2) and the missing one is reported.
    const Case cases[] = {
        {"first opening: the main zone", std::nullopt, "", 0, false},
        {"a kept bubble", PostTarget{true, "bb-1", "old label"}, "", 1, false},
        {"a kept zone", PostTarget{false, "books", "books"}, "", 3, false},
        {"a zone slug is not a bubble id", PostTarget{true, "music", "x"}, "", 0, false},
        {"a gone entry falls back", PostTarget{false, "gone", "Gone"}, "", 0, false},
        {"a preferred bubble wins", PostTarget{false, "books", "books"}, "bb-1", 1, false},
        {"a bubble without a role is not offered", PostTarget{false, "music", "Music"}, "bb-2", 2, true},
    };
    for (const auto& c : cases) {
        const auto choice = chooseTarget(targets, c.before, c.preferred);
        EXPECT_EQ(choice.selection, c.selection) << c.what;
        EXPECT_EQ(choice.preferredMissing, c.missing) << c.what;
    }
    // The fallback to the front entry serves zones: without the main zone it is Art, sorted before
    // Music, while a lone bubble gives no selection.
    EXPECT_EQ(chooseTarget({{true, "bb-1", "B bubble"}}, std::nullopt, "").selection, std::nullopt)
        << "only bubbles: nothing chosen for the member";
    const auto withoutMain = format::postTargets({zone("music", "Music"), zone("art", "Art")}, {});
    EXPECT_EQ(chooseTarget(withoutMain, std::nullopt, "").selection, 0u);
    EXPECT_EQ(withoutMain.front().key, "art");
}

TEST(DefaultVisibilityRow, OnlyAStringNamingARow) {
    const auto setting = [](std::string key, json value) {
        sdk::models::UserSetting s;
        s.key = std::move(key);
        s.value = std::move(value);
        return s;
    };
    struct Case {
        json value;
        std::optional<int> row;
    };
    const Case cases[] = {{"followers", 2},
                          {"Followers", std::nullopt},
                          {3, std::nullopt},
                          {nullptr, std::nullopt},
                          {"private", 4}};
    // The theme setting comes first in the list, so the value must be found by its key and not by
    // position. A number is not taken as a row: 3 gives nothing, and neither does the wrong case
    // in "Followers".
    for (const auto& c : cases)
        EXPECT_EQ(
            defaultVisibilityRow({setting("theme", "dark"), setting("privacy.default_visibility", c.value)}),
            c.row)
            << c.value.dump();
    EXPECT_EQ(defaultVisibilityRow({}), std::nullopt);
}

TEST(UploadProgressText, EachQuarterSpokenOnceAndNeverAtTheEnd) {
    int quarter = 0;
    std::vector<std::string> spoken;
    for (double f : {0.10, 0.30, 0.31, 0.60, 0.99, 1.0}) {
        const auto report = uploadProgressText(f, quarter);
        EXPECT_EQ(report.text, "Uploading " + std::to_string(int(f * 100)) + "%");
        if (report.speak)
            spoken.push_back(report.text);
        quarter = report.quarter;
    }
    EXPECT_EQ(spoken, (std::vector<std::string>{"Uploading 30%", "Uploading 60%", "Uploading 99%"}));
}

TEST(AudioFileStartFolder, TheLastFolderUsedThenMusicThenHome) {
    const auto root =
        std::filesystem::temp_directory_path() / ("sonvela-chooser-" + std::to_string(::getpid()));
    const auto last = (root / "Field recordings").string(), music = (root / "Music").string();
    std::filesystem::create_directories(last);
    std::filesystem::create_directories(music);
    // Home is the root itself, and gone is a path that is not created, so it stands for a folder
    // that was removed.
    const std::string home = root.string(), gone = (root / "gone").string();
    EXPECT_EQ(audioFileStartFolder(last, music, home), last);
    EXPECT_EQ(audioFileStartFolder("", music, home), music) << "nothing chosen yet";
    EXPECT_EQ(audioFileStartFolder(gone, music, home), music) << "the last folder was removed";
    EXPECT_EQ(audioFileStartFolder(gone, gone, home), home);
    EXPECT_EQ(audioFileStartFolder("", "", home), home);
    std::filesystem::remove_all(root);
}

TEST(ComposeRequests, PathsAndQueries) {
    struct Case {
        sdk::Request request;
        std::string method;
        std::string target;
    };
    // An offset that is not given leaves its pair out of the query; it is not sent as zero.
    const Case cases[] = {
        {sdk::zonesRequest(100, std::nullopt), "GET", "/zones?limit=100"},
        {sdk::zonesRequest(10, 20), "GET", "/zones?limit=10&offset=20"},
        {sdk::myBubblesRequest(), "GET", "/bubbles/mine"},
        {sdk::settingsRequest(), "GET", "/settings"},
        {sdk::mySubscriptionRequest(), "GET", "/subscriptions/me"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.request.method, c.method);
        EXPECT_EQ(sdk::buildUrlPath(c.request), c.target);
        EXPECT_FALSE(c.request.body.has_value()) << c.target;
    }
}

} // namespace
} // namespace sonvela::ui
