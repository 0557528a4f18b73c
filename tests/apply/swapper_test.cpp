#include "apply/swapper.h"

#include "install_fixture.h"
#include "support/temp_dir.h"
#include "swapkeeper/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace swapkeeper::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

constexpr const char* kSwapperId = "00000000000000aa";

void touch(const fs::path& path, const std::string& text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

struct SwapperFixture : ::testing::Test {
    sonvela::test::TempDir temp;
    LocalFileSystem fsys;
    Workspace layout;
    fs::path stage;

    SwapperFixture() {
        layout = *parseWorkspace(temp.path() / ".swapkeeper");
        stage = stageRoot(layout, kSwapperId);
        fs::create_directories(stage);
    }

    Result<std::vector<Move>> plan(std::vector<std::string> preserve, std::string executable = "bin/app") {
        return Swapper::plan(fsys, layout, kSwapperId, preserve, executable);
    }
};

Move mv(Location from, Location to, std::string path) {
    return {from, to, std::move(path)};
}

TEST_F(SwapperFixture, PlanTakesTheExecutableEntryOutLastAndInFirst) {
    touch(temp.path() / "bin" / "app");
    touch(temp.path() / "a.txt");
    touch(temp.path() / "z.txt");
    touch(temp.path() / ".SwapKeeper" / "x"); // another spelling of the workspace is never moved
    touch(stage / "bin" / "app");
    touch(stage / "c.txt");
    auto moves = plan({});
    ASSERT_TRUE(moves) << moves.error().message;
    using enum Location;
    EXPECT_THAT(*moves,
                ElementsAre(mv(target, backup, "a.txt"), mv(target, backup, "z.txt"),
                            mv(target, backup, "bin"), mv(stage, target, "bin"), mv(stage, target, "c.txt")));
}

TEST_F(SwapperFixture, PlanCarriesPreservedPathsAcross) {
    touch(temp.path() / "bin" / "app");
    touch(temp.path() / "settings.ini");
    touch(temp.path() / "data" / "user.ini");
    touch(stage / "bin" / "app");
    touch(stage / "settings.ini");
    auto moves = plan({"settings.ini", "data/user.ini", "data", "logs/a.txt"});
    ASSERT_TRUE(moves) << moves.error().message;
    using enum Location;
    EXPECT_THAT(*moves, ElementsAre(mv(target, stage, "data"), mv(stage, replaced, "settings.ini"),
                                    mv(target, stage, "settings.ini"), mv(target, backup, "bin"),
                                    mv(stage, target, "bin"), mv(stage, target, "data"),
                                    mv(stage, target, "settings.ini")));
}

TEST_F(SwapperFixture, PlanRefusals) {
    touch(temp.path() / "data" / "user.ini");
    touch(stage / "data");
    auto conflict = plan({"data/user.ini"}, "data");
    ASSERT_FALSE(conflict);
    EXPECT_EQ(conflict.error().message,
              "the preserved path data/user.ini conflicts with the update's file data");
    auto unsafe = plan({"../x"});
    ASSERT_FALSE(unsafe);
    EXPECT_EQ(unsafe.error().kind, ErrorKind::invalidArgument);
    auto noExe = plan({}, "bin/app");
    ASSERT_FALSE(noExe);
    EXPECT_EQ(noExe.error().message, "the update has no bin/app");
}

// Where names differ only in letter case they are different files, and the plan keeps every one:
// the user's Settings.ini found for the preserved settings.ini comes back beside the update's
// settings.ini, both README spellings of the update arrive, and the old Data folder leaves even
// though data is preserved.
TEST_F(SwapperFixture, CaseOnlyDifferencesKeepEveryEntryWhereCaseCounts) {
    touch(temp.path() / "app", "old");
    touch(temp.path() / "Settings.ini", "the user's");
    touch(temp.path() / "Data" / "x", "old");
    touch(temp.path() / "data" / "keep.txt", "the user's");
    touch(stage / "app", "new");
    touch(stage / "settings.ini", "defaults");
    touch(stage / "README", "new");
    touch(stage / "Readme", "new");
    touch(stage / "Data" / "y", "new");
    auto moves = plan({"settings.ini", "data"}, "app");
    ASSERT_TRUE(moves) << moves.error().message;
    using enum Location;
    EXPECT_THAT(*moves,
                ElementsAre(mv(target, stage, "data"), mv(target, stage, "Settings.ini"),
                            mv(target, backup, "Data"), mv(target, backup, "app"), mv(stage, target, "app"),
                            mv(stage, target, "Data"), mv(stage, target, "README"),
                            mv(stage, target, "Readme"), mv(stage, target, "Settings.ini"),
                            mv(stage, target, "data"), mv(stage, target, "settings.ini")));

    const auto before = test::snapshot(temp.path());
    Swapper swapper(fsys, layout, kSwapperId, {}, [](std::chrono::milliseconds) {}, {});
    ASSERT_TRUE(swapper.apply(*moves));
    const auto after = test::snapshot(temp.path());
    for (const auto* name : {"app", "Data/y", "README", "Readme", "settings.ini"})
        EXPECT_TRUE(after.contains(name)) << name;
    EXPECT_EQ(after.at("Settings.ini"), before.at("Settings.ini"));
    EXPECT_EQ(after.at("data/keep.txt"), before.at("data/keep.txt"));
    EXPECT_FALSE(after.contains("Data/x"));
    EXPECT_TRUE(fs::is_empty(this->stage)) << "nothing left in the stage";
    ASSERT_TRUE(swapper.undo(*moves));
    EXPECT_EQ(test::snapshot(temp.path()), before);
}

// Answers exists() as a file system that folds letter case would.
struct FoldingFileSystem : LocalFileSystem {
    bool exists(const fs::path& path) override {
        fs::path folder = path.root_path();
        for (const auto& part : path.relative_path()) {
            auto names = list(folder);
            if (!names)
                return false;
            const auto it = std::find_if(names->begin(), names->end(), [&](const std::string& n) {
                return asciiLower(n) == asciiLower(part.string());
            });
            if (it == names->end())
                return false;
            folder /= *it;
        }
        return true;
    }
};

TEST_F(SwapperFixture, WhereCaseIsFoldedSpellingsAreOneName) {
    touch(temp.path() / "app", "old");
    touch(temp.path() / "Settings.ini", "the user's");
    touch(stage / "app", "new");
    touch(stage / "settings.ini", "defaults");
    FoldingFileSystem folding;
    auto moves = Swapper::plan(folding, layout, kSwapperId, {"settings.ini"}, "app");
    ASSERT_TRUE(moves) << moves.error().message;
    using enum Location;
    EXPECT_THAT(*moves, ElementsAre(mv(stage, replaced, "Settings.ini"), mv(target, stage, "Settings.ini"),
                                    mv(target, backup, "app"), mv(stage, target, "app"),
                                    mv(stage, target, "settings.ini")));
}

// Refuses every move of the named path with in-use, and counts the sleeps.
struct HeldFileSystem : LocalFileSystem {
    std::string held;
    Result<Unit> move(const fs::path& a, const fs::path& b) override {
        if (a.filename() == held)
            return fail(ErrorKind::inUse, "held");
        return LocalFileSystem::move(a, b);
    }
};

TEST_F(SwapperFixture, ApplyAndUndoRetryHeldEntriesThenPutEverythingBack) {
    touch(temp.path() / "bin" / "app", "old");
    touch(temp.path() / "held.txt", "old");
    touch(stage / "bin" / "app", "new");
    HeldFileSystem held;
    held.held = "held.txt";
    auto moves = Swapper::plan(held, layout, kSwapperId, {}, "bin/app");
    ASSERT_TRUE(moves);
    std::vector<std::int64_t> sleeps;
    std::vector<std::string> lines;
    Swapper swapper(
        held, layout, kSwapperId, {4, 2000, 1000},
        [&](std::chrono::milliseconds t) { sleeps.push_back(t.count()); },
        [&](std::string_view l) { lines.emplace_back(l); });
    auto applied = swapper.apply(*moves);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().message, "held.txt is in use or locked by another program (held)");
    EXPECT_THAT(sleeps, ElementsAre(2000, 1000, 1000));
    EXPECT_EQ(lines.back(), "swap stopped: held.txt is in use or locked by another program (held)");

    held.held.clear();
    ASSERT_TRUE(swapper.apply({(*moves).begin() + 1, (*moves).end()}));
    EXPECT_EQ(fs::file_size(swapper.progressFile()), 2u);
    // Undo sees two recorded moves plus the one that may not have been recorded.
    ASSERT_TRUE(swapper.undo(*moves));
    EXPECT_TRUE(fs::exists(temp.path() / "held.txt"));
    std::ifstream in(temp.path() / "bin" / "app");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
    EXPECT_FALSE(fs::exists(swapper.progressFile()));
    EXPECT_TRUE(swapper.undo(*moves)); // nothing left out of place
}

TEST_F(SwapperFixture, OtherFailuresAreNotRetried) {
    Swapper swapper(fsys, layout, kSwapperId, {20, 50, 1000}, [](std::chrono::milliseconds) { FAIL(); }, {});
    auto applied = swapper.apply({mv(Location::stage, Location::target, "missing")});
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().kind, ErrorKind::notFound);
    EXPECT_THAT(applied.error().message, ::testing::StartsWith("missing couldn't be moved ("));
    EXPECT_TRUE(swapper.apply({}));
    EXPECT_FALSE(fs::exists(swapper.progressFile()));
}

} // namespace
} // namespace swapkeeper::test
