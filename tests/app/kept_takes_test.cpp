#include "context/kept_takes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace sonvela::app;
namespace fs = std::filesystem;

namespace {

fs::path recorded(const KeptTakes& store, const std::string& prefix) {
    const auto path = store.newTakePath(prefix);
    EXPECT_TRUE(path.has_value());
    std::ofstream(*path, std::ios::binary) << "OggS take";
    return *path;
}

KeptTake take(TakeKind kind, std::string place, std::string owner, fs::path file) {
    KeptTake t;
    t.kind = kind;
    t.place = std::move(place);
    t.owner = std::move(owner);
    t.file = std::move(file);
    t.seconds = 2.5;
    return t;
}

/// River's composer voxlet.
KeptVoxlet keptVoxlet(std::string title, fs::path take = {}, double seconds = 0,
                      std::optional<std::string> audioFileId = std::nullopt, bool mayHaveGone = false) {
    KeptVoxlet v;
    v.owner = "river";
    v.title = std::move(title);
    v.take = std::move(take);
    v.seconds = seconds;
    v.audioFileId = std::move(audioFileId);
    v.mayHaveGone = mayHaveGone;
    return v;
}

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

} // namespace

// What did not go out outlasts the run: a new store on the folder offers every take again, to its
// own member only, and one whose post was on its way as the run ended is marked as maybe gone.
TEST(KeptTakes, EveryTakeNotSentIsThereAgainAfterAnExit) {
    sonvela::test::TempDir dir;
    const auto folder = dir.path() / "kept";
    fs::path posted;
    {
        KeptTakes store;
        store.open(folder, nullptr);
        const auto a = store.add(take(TakeKind::Message, "103", "river", recorded(store, "sonvela-message")));
        store.add(take(TakeKind::Message, "103", "river", recorded(store, "sonvela-message")));
        const auto c =
            store.add(take(TakeKind::Comment, "vx-canal", "river", recorded(store, "sonvela-comment")));
        ASSERT_TRUE(store.beginSend(a));
        EXPECT_FALSE(store.beginSend(a)) << "a take on its way is never sent a second time";
        store.posting(a);
        ASSERT_TRUE(store.beginSend(c)); // still uploading as the run ends: nothing was posted
        posted = store.find(a)->file;
        auto dawn = keptVoxlet("Dawn on the canal", recorded(store, "sonvela-recording"), 12, "af-1", true);
        dawn.visibility = "private";
        dawn.explicitContent = true;
        dawn.aiGenerated = true;
        dawn.toBubble = true;
        dawn.target = "bb-night-owls";
        store.keepVoxlet(std::move(dawn));
        store.keepVoxlet(keptVoxlet("Second thoughts"));
        store.keepDrafts("river", {{{103, "Half a thought"}}, {{"vx-canal", "Lost in the reeds"}}});
    }
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "takes.json"), 0600u);

    KeptTakes again;
    again.open(folder, nullptr);
    const auto messages = again.at(TakeKind::Message, "103", "river");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].file, posted) << "oldest first";
    EXPECT_TRUE(messages[0].mayHaveGone);
    EXPECT_FALSE(messages[1].mayHaveGone);
    EXPECT_FALSE(messages[0].sending) << "a new run sends nothing by itself";
    EXPECT_DOUBLE_EQ(messages[0].seconds, 2.5);
    ASSERT_EQ(again.at(TakeKind::Comment, "vx-canal", "river").size(), 1u);
    EXPECT_FALSE(again.at(TakeKind::Comment, "vx-canal", "river")[0].mayHaveGone);
    EXPECT_TRUE(again.at(TakeKind::Message, "103", "mina").empty()) << "another member is offered none";
    EXPECT_EQ(again.count(TakeKind::Message), 2u);
    EXPECT_EQ(again.mayHaveGone(), 1u);
    EXPECT_EQ(again.voxlets("river"), 2u);
    EXPECT_FALSE(again.takeVoxlet("mina").has_value());
    const auto voxlet = again.takeVoxlet("river");
    ASSERT_TRUE(voxlet.has_value());
    EXPECT_EQ(voxlet->title, "Dawn on the canal") << "oldest first";
    EXPECT_TRUE(fs::exists(voxlet->take));
    EXPECT_DOUBLE_EQ(voxlet->seconds, 12);
    EXPECT_EQ(voxlet->audioFileId, std::optional<std::string>("af-1"));
    EXPECT_TRUE(voxlet->mayHaveGone);
    // Who may see it, its marks and where it goes come back with it.
    EXPECT_EQ(voxlet->visibility, "private");
    EXPECT_TRUE(voxlet->explicitContent);
    EXPECT_TRUE(voxlet->aiGenerated);
    EXPECT_TRUE(voxlet->toBubble);
    EXPECT_EQ(voxlet->target, "bb-night-owls");
    EXPECT_EQ(again.voxlets(), 1u) << "handed over to the composer, it is no longer kept here";
    EXPECT_TRUE(again.takeDrafts("mina").messages.empty());
    const auto drafts = again.takeDrafts("river");
    EXPECT_EQ(drafts.messages.at(103), "Half a thought");
    EXPECT_EQ(drafts.comments.at("vx-canal"), "Lost in the reeds");
    EXPECT_TRUE(again.takeDrafts("river").messages.empty()) << "handed over once";

    again.sent(messages[0].id);
    again.discard(messages[1].id);
    EXPECT_FALSE(fs::exists(messages[0].file));
    EXPECT_FALSE(fs::exists(messages[1].file));
    KeptTakes third;
    third.open(folder, nullptr);
    EXPECT_EQ(third.count(TakeKind::Message), 0u);
    EXPECT_EQ(third.count(TakeKind::Comment), 1u);
    ASSERT_EQ(third.voxlets(), 1u);
    EXPECT_EQ(third.takeVoxlet("river")->title, "Second thoughts");
}

// What the folder holds that no take names (a recording cut off by a crash) goes at the next start;
// a take whose file has gone is not offered; a damaged index is set aside with the files it named.
TEST(KeptTakes, OpeningTidiesTheFolderAndSetsADamagedIndexAside) {
    sonvela::test::TempDir dir;
    const auto folder = dir.path() / "kept";
    fs::path gone;
    fs::path kept;
    {
        KeptTakes store;
        store.open(folder, nullptr);
        kept = recorded(store, "sonvela-message");
        store.add(take(TakeKind::Message, "103", "river", kept));
        gone = recorded(store, "sonvela-message");
        store.add(take(TakeKind::Message, "103", "river", gone));
    }
    fs::remove(gone);
    std::ofstream(folder / "sonvela-message-1.opus") << "cut off";
    {
        KeptTakes store;
        store.open(folder, nullptr);
        ASSERT_EQ(store.at(TakeKind::Message, "103", "river").size(), 1u);
        EXPECT_EQ(store.at(TakeKind::Message, "103", "river")[0].file, kept);
        EXPECT_FALSE(fs::exists(folder / "sonvela-message-1.opus"));
    }

    std::ofstream(folder / "takes.json", std::ios::trunc) << "{\"takes\": [{\"kind\": ";
    KeptTakes store;
    store.open(folder, nullptr);
    EXPECT_EQ(store.count(TakeKind::Message), 0u);
    EXPECT_TRUE(fs::exists(folder / "takes.json.damaged"));
    EXPECT_TRUE(fs::exists(kept)) << "a damaged index deletes nothing it may have named";
}

// Without a folder (a test's context, a folder that can't be made private) takes live in memory.
TEST(KeptTakes, WithoutAFolderTakesAreKeptForTheRun) {
    sonvela::test::TempDir dir;
    std::ofstream(dir.path() / "file") << "x";
    KeptTakes store;
    store.open(dir.path() / "file", nullptr);
    EXPECT_FALSE(store.newTakePath("sonvela-message").has_value());
    const auto id = store.add(take(TakeKind::Comment, "vx", "river", dir.path() / "take.opus"));
    EXPECT_EQ(store.count(TakeKind::Comment, "river"), 1u);
    EXPECT_TRUE(store.beginSend(id));
    EXPECT_TRUE(store.at(TakeKind::Comment, "vx", "river").empty()) << "on its way, so not waiting";
    EXPECT_EQ(store.at(TakeKind::Comment, "vx", "river", false).size(), 1u);
    store.failed(id);
    EXPECT_EQ(store.at(TakeKind::Comment, "vx", "river").size(), 1u) << "a failed take waits again";

    // A voxlet kept while its publish was out waits for the publish's answer.
    std::ofstream(dir.path() / "voxlet.opus") << "OggS";
    const auto refused = store.keepVoxlet(keptVoxlet("Refused", dir.path() / "voxlet.opus", 3, "af", true));
    const auto published = store.keepVoxlet(keptVoxlet("Published", {}, 0, "af-2", true));
    store.settleVoxlet(published, true);
    store.settleVoxlet(refused, false);
    ASSERT_EQ(store.voxlets("river"), 1u);
    const auto left = store.takeVoxlet("river");
    EXPECT_EQ(left->title, "Refused");
    EXPECT_FALSE(left->mayHaveGone) << "its publish was refused: it didn't go";
    EXPECT_TRUE(fs::exists(left->take));
}
