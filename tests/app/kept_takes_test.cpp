#include "audio/opus_fixture.h"
#include "context/kept_opening.h"
#include "context/kept_takes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

using namespace sonvela::app;
namespace fs = std::filesystem;

namespace {

/// A real recording of `seconds`, as the recorder leaves it, at a path the store gave out.
fs::path recorded(KeptTakes& store, const std::string& prefix, double seconds = 2.5) {
    const auto path = store.newTakePath(prefix);
    EXPECT_TRUE(path.has_value());
    EXPECT_TRUE(sonvela::test::writeSineOpus(path->string(), seconds, 440));
    return *path;
}

KeptTake take(TakeKind kind, std::string place, std::string owner, fs::path file) {
    KeptTake t;
    t.kind = kind;
    t.place = std::move(place);
    t.placeName = "Jonas Berg";
    t.owner = std::move(owner);
    t.file = std::move(file);
    t.seconds = 2.5;
    return t;
}

KeptVoxlet voxlet(std::string title, fs::path file = {}, double seconds = 0) {
    KeptVoxlet v;
    v.owner = "river";
    v.title = std::move(title);
    v.take = std::move(file);
    v.seconds = seconds;
    return v;
}

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

/// What a SIGKILL leaves: the folder as the disk holds it at this moment, opened by a new run. The
/// store writes at once without an executor, so the copy is the disk after every step so far.
struct Crash {
    sonvela::test::TempDir dir;
    fs::path folder;
    KeptTakes again;
    KeptOpening opening;

    explicit Crash(const fs::path& kept) : folder(dir.path() / "kept") {
        fs::copy(kept, folder, fs::copy_options::recursive);
        opening = again.open(folder, nullptr);
    }
};

std::size_t filesIn(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& item : fs::directory_iterator(folder))
        n += item.is_regular_file() ? 1 : 0;
    return n;
}

} // namespace

// What did not go out outlasts the run, each piece as its own record: a new store on the folder
// offers every take again to its own member only, gives the composer's voxlet back with every
// choice, and the texts in boxes; a post on its way as the run ended is not offered until a look
// settles it. What the service has, or the member threw away, goes with its recording.
TEST(KeptTakes, EveryPieceNotSentIsThereAgainAfterAnExit) {
    sonvela::test::TempDir dir;
    const auto folder = dir.path() / "kept";
    fs::path posted;
    fs::path plain;
    {
        KeptTakes store;
        ASSERT_TRUE(store.open(folder, nullptr).onDisk);
        const auto a = store.add(take(TakeKind::Message, "103", "river", recorded(store, "sonvela-message")));
        store.add(take(TakeKind::Message, "103", "river", recorded(store, "sonvela-message")));
        const auto c =
            store.add(take(TakeKind::Comment, "vx-canal", "river", recorded(store, "sonvela-comment")));
        ASSERT_TRUE(store.beginSend(a));
        EXPECT_FALSE(store.beginSend(a)) << "a take on its way is never sent a second time";
        bool posting = false;
        store.posting(a, SendMark{"2026-12-17T10:00:00Z", {"41"}},
                      [&](auto outcome) { posting = outcome.ok(); });
        EXPECT_TRUE(posting) << "the post goes once the disk says it may have gone";
        ASSERT_TRUE(store.beginSend(c)); // still uploading as the run ends: nothing was posted
        posted = store.find(a)->file;
        plain = store.find(c)->file;
        auto dawn = voxlet("Dawn on the canal", recorded(store, "sonvela-recording", 12), 12);
        dawn.audioFileId = "af-1";
        dawn.visibility = "private";
        dawn.explicitContent = true;
        dawn.aiGenerated = true;
        dawn.toBubble = true;
        dawn.target = "bb-night-owls";
        store.releaseVoxlet(store.keepVoxlet(std::move(dawn)));
        store.releaseVoxlet(store.keepVoxlet(voxlet("Second thoughts")));
        store.keepText("river", TakeKind::Message, "103", "Half a thought", "Jonas Berg");
        store.keepText("river", TakeKind::Comment, "vx-canal", "Lost in the reeds");
        store.keepText("river", TakeKind::Comment, "vx-other", "Gone again");
        store.keepText("river", TakeKind::Comment, "vx-other", "");
    }
    EXPECT_EQ(modeOf(folder), 0700u);
    for (const auto& item : fs::directory_iterator(folder)) {
        if (item.path().extension() == ".json") {
            EXPECT_EQ(modeOf(item.path()), 0600u) << item.path();
        }
    }

    auto again = std::make_unique<KeptTakes>();
    again->open(folder, nullptr);
    const auto messages = again->at(TakeKind::Message, "103", "river");
    ASSERT_EQ(messages.size(), 1u) << "the one whose post went out waits for a look";
    EXPECT_EQ(again->unsettled("river").size(), 1u);
    const auto unsettled = std::get<KeptTake>(again->unsettled("river")[0]);
    EXPECT_EQ(unsettled.file, posted);
    EXPECT_EQ(unsettled.mark, (SendMark{"2026-12-17T10:00:00Z", {"41"}})) << "what the look counts from";
    EXPECT_FALSE(again->beginSend(unsettled.id)) << "never sent again before it is settled";
    EXPECT_FALSE(messages[0].sending) << "a new run sends nothing by itself";
    EXPECT_DOUBLE_EQ(messages[0].seconds, 2.5);
    EXPECT_EQ(messages[0].placeName, "Jonas Berg");
    const auto comments = again->at(TakeKind::Comment, "vx-canal", "river");
    ASSERT_EQ(comments.size(), 1u) << "an upload cut off is a take kept, to be sent again";
    EXPECT_EQ(comments[0].file, plain);
    EXPECT_TRUE(again->at(TakeKind::Message, "103", "mina").empty()) << "another member is offered none";
    EXPECT_EQ(again->count(TakeKind::Message), 2u);

    EXPECT_EQ(again->voxlets("river"), 2u);
    EXPECT_FALSE(again->claimVoxlet("mina").has_value());
    const auto first = again->claimVoxlet("river");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->title, "Dawn on the canal") << "oldest first";
    EXPECT_TRUE(fs::exists(first->take));
    EXPECT_DOUBLE_EQ(first->seconds, 12);
    EXPECT_EQ(first->audioFileId, std::optional<std::string>("af-1"));
    EXPECT_EQ(first->visibility, "private");
    EXPECT_TRUE(first->explicitContent);
    EXPECT_TRUE(first->aiGenerated);
    EXPECT_TRUE(first->toBubble);
    EXPECT_EQ(first->target, "bb-night-owls");
    EXPECT_EQ(again->voxlets(), 2u) << "a voxlet open in a composer stays kept";
    EXPECT_EQ(again->claimVoxlet("river")->title, "Second thoughts") << "each composer takes its own";

    EXPECT_EQ(again->textOf("river", TakeKind::Message, "103"), "Half a thought");
    EXPECT_EQ(again->textOf("river", TakeKind::Comment, "vx-canal"), "Lost in the reeds");
    EXPECT_TRUE(again->textOf("river", TakeKind::Comment, "vx-other").empty()) << "emptied, it went";
    EXPECT_TRUE(again->textOf("mina", TakeKind::Message, "103").empty());

    again->sent(messages[0].id);
    again->discard(comments[0].id);
    again->discardVoxlet(first->id);
    EXPECT_FALSE(fs::exists(messages[0].file));
    EXPECT_FALSE(fs::exists(comments[0].file));
    EXPECT_FALSE(fs::exists(first->take));
    again.reset(); // the run ends: the next one takes the folder
    KeptTakes third;
    third.open(folder, nullptr);
    EXPECT_EQ(third.count(TakeKind::Message), 1u);
    EXPECT_EQ(third.count(TakeKind::Comment), 0u);
    EXPECT_EQ(third.voxlets(), 1u);
}

// A crash at any step leaves the piece in the last state its record said, and the next start offers
// it: a take cut off as it recorded (its recording still ".part") is made whole and offered for the
// length it reached; the composer's voxlet is kept from its first take and word, also while a
// composer has it open; a take "Send again" had begun uploading is offered again.
TEST(KeptTakes, ASigkillAtEveryStepLeavesEveryPieceOffered) {
    sonvela::test::TempDir dir;
    const auto folder = dir.path() / "kept";
    KeptTakes store;
    ASSERT_TRUE(store.open(folder, nullptr).onDisk);

    // A voice message as it records: its record names the recording, which is still ".part".
    auto message = take(TakeKind::Message, "103", "river", *store.newTakePath("sonvela-message"));
    message.seconds = 0;
    const auto recording = store.startTake(message);
    ASSERT_TRUE(sonvela::test::writeSineOpus(message.file.string() + ".part", 3.5, 300));
    EXPECT_TRUE(store.at(TakeKind::Message, "103", "river").empty()) << "not offered while it records";
    {
        Crash crash(folder);
        const auto offered = crash.again.at(TakeKind::Message, "103", "river");
        ASSERT_EQ(offered.size(), 1u);
        EXPECT_NEAR(offered[0].seconds, 3.5, 0.05) << "its length is read from the recording";
        EXPECT_TRUE(fs::exists(offered[0].file)) << "made whole under its own name";
        EXPECT_EQ(offered[0].state, TakeState::Recorded);
    }

    // The composer's voxlet, open in a composer, with a title typed and a take recorded.
    fs::rename(message.file.string() + ".part", message.file);
    store.recorded(recording, 3.5, std::nullopt);
    const auto composed = store.keepVoxlet(voxlet("Morning", recorded(store, "sonvela-recording", 4), 4));
    {
        Crash crash(folder);
        const auto back = crash.again.claimVoxlet("river");
        ASSERT_TRUE(back.has_value()) << "open in a composer is no less kept";
        EXPECT_EQ(back->title, "Morning");
        EXPECT_DOUBLE_EQ(back->seconds, 4);
    }
    // Record again: the old take goes only once the record names the new one.
    auto changed = *store.findVoxlet(composed);
    const auto oldTake = changed.take;
    changed.take = recorded(store, "sonvela-recording", 5);
    changed.seconds = 5;
    changed.title = "Morning, again";
    store.updateVoxlet(composed, changed);
    EXPECT_FALSE(fs::exists(oldTake));
    EXPECT_TRUE(fs::exists(changed.take));

    // "Send again" pressed, the upload under way.
    ASSERT_TRUE(store.beginSend(recording));
    {
        Crash crash(folder);
        const auto offered = crash.again.at(TakeKind::Message, "103", "river");
        ASSERT_EQ(offered.size(), 1u) << "an upload that never finished posted nothing";
        EXPECT_EQ(crash.again.claimVoxlet("river")->title, "Morning, again");
        EXPECT_EQ(crash.opening.damaged + crash.opening.setAside + crash.opening.found, 0u);
    }
    // The publish under way, its answer held.
    store.publishing(composed, SendMark{"2026-12-17T09:00:00Z", {"vx-old"}}, [](auto) {});
    {
        Crash crash(folder);
        EXPECT_FALSE(crash.again.claimVoxlet("river").has_value()) << "not offered before a look settles it";
        ASSERT_EQ(crash.again.unsettled("river").size(), 1u);
        EXPECT_EQ(std::get<KeptVoxlet>(crash.again.unsettled("river")[0]).mark->idsAtNewest,
                  std::vector<std::string>{"vx-old"});
    }
}

// What the folder holds that can't be offered as it was is set aside, never deleted and never
// offered again: a record that can't be read (garbage, nested past any limit, a folder in its place,
// too large, naming its own index or a NUL name as its recording), a recording without sound. A
// recording that nothing names any more is offered as a found recording; an old index becomes
// records, and a damaged one leaves its recordings found. The start goes on in every case.
TEST(KeptTakes, OpeningSetsAsideWhatItCantOfferAndLosesNoRecording) {
    sonvela::test::TempDir dir;
    const auto folder = dir.path() / "kept";
    fs::create_directories(folder);
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    };
    ASSERT_TRUE(sonvela::test::writeSineOpus((folder / "sonvela-message-1.opus").string(), 2, 440));
    ASSERT_TRUE(sonvela::test::writeSineOpus((folder / "sonvela-message-2.opus").string(), 3, 440));
    // An index of an earlier version naming the first recording, with a text left in a box.
    write("takes.json", R"({"takes":[{"kind":"message","place":"103","owner":"river",)"
                        R"("file":"sonvela-message-1.opus","seconds":2}],"voxlets":[],)"
                        R"("drafts":[{"owner":"river","messages":{"103":"Half a thought"},"comments":{}}]})");
    const std::string deep(400'000, '[');
    const struct {
        const char* name;
        std::string text;
    } damaged[] = {
        {"sonvela-message-2.json", "{\"what\":\"take\",\"kind\":\"message\",\"place\":\"1"}, // cut off
        {"voxlet-3.json", "{\"what\":\"voxlet\",\"owner\":\"river\",\"drafts\":" + deep},
        {"text-4.json",
         R"({"what":"take","kind":"message","place":"103","owner":"river","file":"takes.json"})"},
        {"text-5.json",
         std::string(R"({"what":"take","kind":"message","place":"103","owner":"river","file":"a)") +
             "\\u0000b.opus\"}"},
        {"text-6.json",
         R"({"what":"take","kind":"message","place":"103","owner":"river","file":"../x.opus"})"},
        {"text-7.json", std::string(2 << 20, ' ') + "{}"},
    };
    for (const auto& item : damaged)
        write(item.name, item.text);
    fs::create_directory(folder / "text-8.json"); // a folder where a record should be
    write("sonvela-comment-9.opus", "OggS but no sound in it");
    write(".text-10.json.new", "{half");

    auto opened = std::make_unique<KeptTakes>();
    auto& store = *opened;
    const auto opening = store.open(folder, nullptr);
    ASSERT_TRUE(opening.onDisk);
    EXPECT_EQ(opening.damaged, std::size(damaged));
    EXPECT_EQ(opening.setAside, 1u);
    EXPECT_EQ(opening.found, 1u) << "the recording the cut-off record named";
    EXPECT_FALSE(fs::exists(folder / "takes.json")) << "the old index is records now";
    ASSERT_EQ(store.at(TakeKind::Message, "103", "river").size(), 1u);
    EXPECT_EQ(store.textOf("river", TakeKind::Message, "103"), "Half a thought");
    const auto found = store.claimVoxlet("river");
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->found);
    EXPECT_EQ(found->take, folder / "sonvela-message-2.opus");
    EXPECT_NEAR(found->seconds, 3, 0.05);
    for (const auto& item : damaged)
        EXPECT_TRUE(fs::exists(folder / (std::string(item.name) + ".damaged"))) << item.name;
    EXPECT_TRUE(fs::exists(folder / "set-aside" / "sonvela-comment-9.opus"));
    EXPECT_FALSE(fs::exists(folder / ".text-10.json.new")) << "a write a kill cut off is nobody's";

    // Nothing set aside is offered again, and nothing more goes at the next start.
    opened.reset();
    const auto before = filesIn(folder);
    KeptTakes again;
    const auto second = again.open(folder, nullptr);
    EXPECT_EQ(second.damaged + second.setAside + second.found, 0u);
    EXPECT_EQ(filesIn(folder), before);
    EXPECT_EQ(again.voxlets(), 1u);
    EXPECT_EQ(again.count(TakeKind::Message), 1u);
}

// The index an earlier version kept, damaged (cut off, or a folder in its place): the start goes on,
// says it once, and offers the recordings it named as found.
TEST(KeptTakes, ADamagedOldIndexLeavesItsRecordingsFound) {
    for (const bool asFolder : {false, true}) {
        SCOPED_TRACE(asFolder ? "a folder" : "cut off");
        sonvela::test::TempDir dir;
        const auto folder = dir.path() / "kept";
        fs::create_directories(folder);
        ASSERT_TRUE(sonvela::test::writeSineOpus((folder / "sonvela-message-1.opus").string(), 2, 440));
        if (asFolder)
            fs::create_directory(folder / "takes.json");
        else
            std::ofstream(folder / "takes.json") << R"({"takes":[{"kind":"message","pla)";
        KeptTakes store;
        const auto opening = store.open(folder, nullptr);
        EXPECT_TRUE(opening.onDisk);
        EXPECT_EQ(opening.damaged, 1u);
        EXPECT_EQ(opening.found, 1u);
        EXPECT_TRUE(fs::exists(folder / "takes.json.damaged"));
    }
}

// One run holds the folder at a time: a second store on it (another run, another runtime folder)
// reads nothing, writes nothing and deletes nothing, and says why; the first loses no file.
TEST(KeptTakes, ASecondRunOnTheFolderNeitherReadsNorWrites) {
    sonvela::test::TempDir dir;
    const auto folder = dir.path() / "kept";
    KeptTakes first;
    ASSERT_TRUE(first.open(folder, nullptr).onDisk);
    auto recording = take(TakeKind::Message, "103", "river", *first.newTakePath("sonvela-message"));
    first.startTake(recording); // its recording has no file yet: a second run must not tidy it away
    first.keepText("river", TakeKind::Message, "103", "Typed in the first");
    const auto before = filesIn(folder);

    KeptTakes second;
    const auto opening = second.open(folder, nullptr);
    EXPECT_FALSE(opening.onDisk);
    EXPECT_TRUE(opening.otherRun);
    EXPECT_FALSE(second.newTakePath("sonvela-message").has_value()) << "its recordings go elsewhere";
    EXPECT_TRUE(second.textOf("river", TakeKind::Message, "103").empty());
    second.keepText("river", TakeKind::Message, "103", "Typed in the second");
    EXPECT_EQ(filesIn(folder), before);
    EXPECT_EQ(first.textOf("river", TakeKind::Message, "103"), "Typed in the first");
}

// A write the disk refuses is told at once, once, and the exit promises only what the disk holds.
TEST(KeptTakes, AWriteTheDiskRefusesIsToldAndNeverPromised) {
    sonvela::test::TempDir dir;
    const auto folder = dir.path() / "kept";
    KeptTakes store;
    ASSERT_TRUE(store.open(folder, nullptr).onDisk);
    std::vector<std::string> told;
    const auto connection = store.troubled.connect([&](const std::string& text) { told.push_back(text); });
    store.keepText("river", TakeKind::Message, "103", "First words");
    const auto id = store.records().begin()->first;
    EXPECT_TRUE(store.onDiskNow(id));
    // A folder in the record's place: no rename can replace it, whoever runs the program.
    fs::path recordFile;
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().extension() == ".json")
            recordFile = item.path();
    ASSERT_FALSE(recordFile.empty());
    fs::remove(recordFile);
    fs::create_directories(recordFile / "full");
    store.keepText("river", TakeKind::Message, "103", "First words, and more");
    store.keepText("river", TakeKind::Message, "103", "First words, and more still");
    EXPECT_FALSE(store.onDiskNow(id));
    ASSERT_EQ(told.size(), 1u) << "said once, not at every key";
    EXPECT_EQ(told[0].rfind("Sonvela couldn't keep your work on the disk: ", 0), 0u) << told[0];
    EXPECT_EQ(store.textOf("river", TakeKind::Message, "103"), "First words, and more still")
        << "the box's text is still there for this run";

    KeptTakes memoryOnly; // never opened: nothing it holds is on a disk
    memoryOnly.keepText("river", TakeKind::Message, "103", "Nowhere to go");
    EXPECT_FALSE(memoryOnly.onDiskNow(memoryOnly.records().begin()->first));
}
