/*
 * Checks the sentences a member reads about unsent work, at exit from keptWorkSaid and at the next
 * start from keptStartText. Three stores use one folder in turn: the first fills it and closes,
 * the second reopens it, and the third finds it taken and holds its work in memory only.
 */
#include "app/kept_notices.h"
#include "audio/opus_fixture.h"
#include "context/kept_takes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace sonvela::app;

namespace {

// Builds a two-second take with a real recording behind it. The store must be open on its folder,
// because newTakePath's result is dereferenced unchecked and is empty for a store without one.
KeptTake takeFor(KeptTakes& store, TakeKind kind, std::string placeName) {
    KeptTake take;
    take.kind = kind;
    take.place = kind == TakeKind::Message ? "103" : "vx-canal";
    take.placeName = std::move(placeName);
    take.owner = "river";
    take.file = *store.newTakePath("sonvela-message");
    take.seconds = 2;
    EXPECT_TRUE(sonvela::test::writeSineOpus(take.file.string(), 2, 440));
    return take;
}

} // namespace

// The start names where each take waits and what was wrong with the folder; the exit promises only
// what the disk holds, and tells apart what may have gone out as it was being sent.
TEST(KeptNotices, TheStartAndTheExitSayWhatTheDiskHolds) {
    sonvela::test::TempDir dir;
    const auto folder = dir.path() / "kept";
    {
        // The inner scope matters: the store has to be destroyed before the next one can take the
        // folder.
        KeptTakes store;
        ASSERT_TRUE(store.open(folder, nullptr).onDisk);
        store.add(takeFor(store, TakeKind::Message, "Jonas Berg"));
        const auto posted = store.add(takeFor(store, TakeKind::Comment, "Dawn on the canal"));
        // beginSend alone would leave the comment counted as unsent; it is posting that records it
        // as possibly gone out.
        ASSERT_TRUE(store.beginSend(posted));
        store.posting(posted, SendMark{}, [](auto) {});
        KeptVoxlet voxlet;
        voxlet.owner = "river";
        voxlet.title = "Morning";
        store.releaseVoxlet(store.keepVoxlet(voxlet));
        // This text is on the disk, yet neither sentence below mentions it.
        store.keepText("river", TakeKind::Message, "103", "Half a thought");
        EXPECT_EQ(keptWorkSaid(store, "Kept for next time: ", false),
                  "Kept for next time: 1 voice message and a voxlet that didn't go out. 1 audio comment may "
                  "have gone out as it was being sent: the next start asks the service before offering it "
                  "again.");
    }
    // Stays alive to the end of the test, which keeps the folder held while the third store tries
    // to open it.
    KeptTakes again;
    const auto opening = again.open(folder, nullptr);
    EXPECT_EQ(keptStartText(again, opening),
              "Kept from last time: 1 voice message and a voxlet that didn't go out. The voice message to "
              "Jonas Berg waits on its page, which offers to send it again. New voxlet opens the kept "
              "voxlet again. Sonvela closed while 1 audio comment was being sent, so it may have gone out: "
              "once you're signed in, Sonvela asks the service before it offers it again.")
        << "what may have gone out is not said to wait on its page";

    KeptTakes beside; // another run on the same folder
    const auto shared = beside.open(folder, nullptr);
    EXPECT_EQ(keptStartText(beside, shared),
              "Another Sonvela is running with the same data folder, so this one "
              "keeps what you make only while it runs.");
    beside.keepText("river", TakeKind::Message, "103", "Typed beside");
    // Has no file, and its kind is left at the default, which the expected sentence counts as a
    // voice message.
    KeptTake take;
    take.place = "103";
    take.owner = "river";
    take.seconds = 2;
    beside.add(take);
    EXPECT_EQ(keptWorkSaid(beside, "Kept for next time: ", false),
              "Sonvela couldn't keep 1 voice message and 1 text you typed on the disk: it's lost when "
              "Sonvela closes.");
}
