/*
 * Checks a sound pack from both ends: writeSoundPack's output is read back through SoundPack, and
 * packs assembled byte by byte show how the reader treats damage. The hand-made ones go from
 * handPack through the fixture's write to a file in a temporary folder, which SoundPack then
 * loads. A broken header or index gives an empty pack and a warning, while an entry that points
 * outside the file fails only when it is read. The index text is also parsed on its own, without a
 * file.
 */
#include "audio/sound_pack.h"

#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace sonvela::audio {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Appends the low `n` bytes of `v`, least significant first, so 19 in 4 bytes becomes 13 00 00 00
// in hex. `n` may be at most 8, since a longer shift would exceed the 64 bits of `v`.
void putLe(std::string& out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        out += char((v >> (8 * i)) & 0xff);
}

/// A pack laid out by hand: magic, index offset, the data, then the index length and text.
std::string handPack(std::string_view data, std::string_view index, std::optional<uint64_t> indexLength = {},
                     std::optional<uint64_t> indexOffset = {}) {
    // The two optional values replace only the numbers in the header fields, so a case can
    // misstate them while the real layout stays put. For "abc" the data fills bytes 16 to 18, the
    // true index offset is 19, and the text starts at 23.
    std::string out(kSoundPackMagic);
    putLe(out, indexOffset.value_or(16 + data.size()), 8);
    out += data;
    putLe(out, indexLength.value_or(index.size()), 4);
    out += index;
    return out;
}

class SoundPackTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& bytes) {
        auto path = dir.path() / "sounds.pak";
        // The stream is a temporary, so it is flushed and closed before the path is returned and a
        // pack can load the file at once. Binary mode keeps the index's line breaks as single
        // bytes.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    test::TempDir dir;
};

TEST_F(SoundPackTest, WrittenPackReadsBackInNameOrder) {
    const std::map<std::string, Bytes> entries{{"hangouts/join.wav", bytesOf("RIFFjoin")},
                                               {"games/bank.json", bytesOf("{}")},
                                               {"hangouts", bytesOf("not a folder")},
                                               {"empty.wav", {}}};
    const auto path = dir.path() / "sounds.pak";
    ASSERT_TRUE(writeSoundPack(path, entries));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "sounds.pak.partial"));

    SoundPack pack(path);
    ASSERT_EQ(pack.size(), 4u);
    for (const auto& [name, bytes] : entries)
        EXPECT_EQ(pack.read(name), bytes) << name;
    // The slash in the prefix matters: the entry called plain "hangouts" must not be listed.
    EXPECT_EQ(pack.names("hangouts/"), std::vector<std::string>{"hangouts/join.wav"});
    EXPECT_EQ(pack.names(),
              (std::vector<std::string>{"empty.wav", "games/bank.json", "hangouts", "hangouts/join.wav"}));
    EXPECT_FALSE(pack.read("missing.wav"));

    // The layout: entries from offset 16 in name order, the index right after the last one.
    std::ifstream in(path, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file.substr(0, 8), "SVSNDPK1");
    EXPECT_EQ(file.substr(16, 2), "{}");
    // An empty entry takes no room, so the one after it shares its offset, 16.
    EXPECT_NE(file.find("empty.wav\t16\t0\ngames/bank.json\t16\t2\n"), std::string::npos);
}

TEST_F(SoundPackTest, EmptyMapGivesAValidEmptyPack) {
    const auto path = dir.path() / "sounds.pak";
    ASSERT_TRUE(writeSoundPack(path, {}));
    // Capturing starts before the pack is built, because the warnings come while it loads.
    test::LogCapture log;
    SoundPack pack(path);
    EXPECT_EQ(pack.size(), 0u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SoundPackTest, WriterRefusesBadNamesAndLeavesNoFile) {
    // Tab and line feed separate the index's fields and lines, so a name holding one would break
    // its own line. One bad name refuses the whole pack, good entries included.
    for (std::string bad : {"", "a\rb", "a\tb", "a\nb"}) {
        const auto path = dir.path() / "bad.pak";
        EXPECT_FALSE(writeSoundPack(path, {{"good", bytesOf("x")}, {bad, bytesOf("y")}})) << bad;
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.pak.partial"));
    }
}

TEST_F(SoundPackTest, WriterFailsCleanlyInAMissingFolder) {
    EXPECT_FALSE(writeSoundPack(dir.path() / "nope" / "sounds.pak", {{"a", bytesOf("x")}}));
}

TEST_F(SoundPackTest, MalformedPacksAreEmptyWithTheirWarning) {
    const std::string noPack = "sounds: no sound pack at";
    const std::string notOurs = "isn't this build's sound pack";
    const std::string good = handPack("abc", "a\t16\t3\n");
    struct Case {
        const char* what;
        std::string bytes;
        std::string warning;
    };
    // A file cut inside the header or with another magic counts as no pack; past that point the
    // second warning applies. The good pack is 30 bytes: cutting at 21 leaves two of the four
    // length bytes, and dropping the last two leaves 5 of the 7 text bytes. At the huge offset,
    // adding the 4 length bytes would wrap round to 3.
    const Case cases[] = {
        {"empty file", "", noPack},
        {"short header", good.substr(0, 12), noPack},
        {"bad magic", "SVSNDPK2" + good.substr(8), noPack},
        {"index offset past the end", handPack("abc", "a\t16\t3\n", {}, 1000), notOurs},
        {"huge index offset", handPack("abc", "a\t16\t3\n", {}, ~uint64_t(0)), notOurs},
        {"truncated index length", good.substr(0, 16 + 3 + 2), notOurs},
        {"truncated index text", good.substr(0, good.size() - 2), notOurs},
        {"index longer than the limit", handPack("abc", "a\t16\t3\n", kSoundPackMaxIndex + 1), notOurs},
        {"index length near 4 GB", handPack("abc", "a\t16\t3\n", 0xffffffffu), notOurs},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        SoundPack pack(write(c.bytes));
        EXPECT_EQ(pack.size(), 0u) << c.what;
        EXPECT_FALSE(pack.read("a")) << c.what;
        EXPECT_TRUE(log.contains(c.warning)) << c.what;
    }
}

TEST_F(SoundPackTest, IndexOfExactlyTheLimitIsAccepted) {
    std::string index = "a\t16\t3\n";
    // Padding with line breaks adds only blank lines, which are skipped, so the single entry
    // survives.
    index.resize(kSoundPackMaxIndex, '\n');
    SoundPack pack(write(handPack("abc", index)));
    EXPECT_EQ(pack.read("a"), bytesOf("abc"));
}

TEST(SoundPackIndex, MalformedLinesAreSkipped) {
    struct Case {
        const char* line;
        bool kept;
    };
    // The number limits are 64 bits for the offset and 32 for the size: 4294967295 is kept,
    // 4294967296 is not. An empty name is accepted here although the writer refuses it.
    const Case cases[] = {
        {"a\t16\t3", true},
        {"\t16\t3", true},
        {"a\t16\t3\r", false},
        {"a\t16\t3\t", false},
        {"a\t16\t\t3", false},
        {"a\t16", false},
        {"a\t", false},
        {"a", false},
        {"a\t\t3", false},
        {"a\t16\t", false},
        {"a\t+16\t3", false},
        {"a\t16\t-3", false},
        {"a\t 16\t3", false},
        {"a\t16\t4294967296", false},
        {"a\t18446744073709551616\t3", false},
        {"a\t18446744073709551615\t4294967295", true},
    };
    for (const auto& c : cases) {
        auto index = parseSoundPackIndex(c.line);
        EXPECT_EQ(index.size(), c.kept ? 1u : 0u) << c.line;
    }
}

TEST(SoundPackIndex, LaterLineWinsAndLastLineMayLackItsBreak) {
    auto index = parseSoundPackIndex("x\t16\t1\n\n\nx\t20\t2\ny\t1\t1");
    // Must come before the lookups, since indexing with a missing name would add it.
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index["x"].offset, 20u);
    EXPECT_EQ(index["x"].size, 2u);
    EXPECT_EQ(index["y"].offset, 1u);
}

TEST_F(SoundPackTest, EntryPastTheEndReadsNothingOthersStillRead) {
    const std::string index =
        "good\t16\t3\npast\t17\t100\nhuge\t16\t4294967295\nfar\t18446744073709551615\t1\n";
    // The file is 91 bytes long. "past" would end at 117, and the end of "far" wraps round to 0 in
    // 64 bits, so a plain sum would look in range.
    SoundPack pack(write(handPack("abc", index)));
    EXPECT_EQ(pack.size(), 4u);
    EXPECT_EQ(pack.read("good"), bytesOf("abc"));
    EXPECT_FALSE(pack.read("past"));
    EXPECT_FALSE(pack.read("huge"));
    EXPECT_FALSE(pack.read("far"));
}

TEST_F(SoundPackTest, FileGoneAfterLoadingReadsNothing) {
    auto path = write(handPack("abc", "a\t16\t3\n"));
    SoundPack pack(path);
    // The names stay in memory after loading, but the bytes come from the file at each read.
    std::filesystem::remove(path);
    EXPECT_FALSE(pack.read("a"));
    EXPECT_EQ(pack.names(), std::vector<std::string>{"a"});
}

} // namespace
} // namespace sonvela::audio
