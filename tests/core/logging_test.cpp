/*
 * Starts the file log in temporary folders and reads the results back from disk: line format,
 * rotation, the tail that readLogTail returns, and a start that fails. initLogging sets the file
 * that later spdlog calls and readLogTail work on, so each test calls it first and thereby
 * replaces the previous test's log.
 */
#include "core/logging.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

using namespace sonvela;
namespace fs = std::filesystem;

namespace {
std::string slurp(const fs::path& p) {
    // Binary mode keeps CR LF pairs as they are on every platform, which the line ending check
    // depends on.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}
} // namespace

TEST(Logging, LinesCarryThePatternAndCrLf) {
    test::TempDir dir;
    initLogging(dir.path() / "logs", "sonvela");
    spdlog::info("api: hello {}", 1);
    spdlog::warn("auth: careful");
    // No flush is asked for before this read, so both lines must already have reached the file.
    const auto text = slurp(dir.path() / "logs" / "sonvela.log");
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[info\] api: hello 1\r\n)")));
    EXPECT_NE(text.find("[warning] auth: careful\r\n"), std::string::npos);
}

TEST(Logging, RotatesAtFiveMebibytesKeepingThreeFiles) {
    test::TempDir dir;
    initLogging(dir.path(), "sonvela");
    const std::string line(1000, 'x');
    // These are 21,200 lines of over 1,000 bytes each, more than the 20,971,520 bytes that four
    // files of 5 MiB hold, so the oldest file has to be dropped as well.
    for (int i = 0; i < 4 * 5300; ++i)
        spdlog::info("test: {}", line);
    spdlog::default_logger()->flush();
    for (auto name : {"sonvela.log", "sonvela.1.log", "sonvela.2.log", "sonvela.3.log"}) {
        ASSERT_TRUE(fs::exists(dir.path() / name)) << name;
        EXPECT_LE(fs::file_size(dir.path() / name), kLogFileBytes);
    }
    EXPECT_FALSE(fs::exists(dir.path() / "sonvela.4.log"));
}

TEST(Logging, TailJoinsOlderAndCurrentFilesFromAWholeLine) {
    test::TempDir dir;
    initLogging(dir.path(), "t");
    // Anything still buffered goes out before the files are overwritten by hand, so it can't land
    // in the known contents later.
    spdlog::default_logger()->flush();
    writeFile(dir.path() / "t.1.log", "old-one\nold-two\nold-three\n");
    writeFile(dir.path() / "t.log", "new-one\nnew-two\n");

    EXPECT_EQ(readLogTail(1000), "old-one\nold-two\nold-three\nnew-one\nnew-two\n");
    EXPECT_EQ(readLogTail(0), "");
    // 16 bytes of current + 5 of the older file: the cut falls inside "old-three", which is dropped.
    EXPECT_EQ(readLogTail(21), "new-one\nnew-two\n");
    // A cut right after a line feed keeps the text from there.
    EXPECT_EQ(readLogTail(26), "old-three\nnew-one\nnew-two\n");
}

TEST(Logging, TailStaysWithinItsLimitWhileTheFileGrows) {
    test::TempDir dir;
    initLogging(dir.path(), "t");
    spdlog::default_logger()->flush();
    const auto current = dir.path() / "t.log";
    writeFile(current, std::string(3000, 'a') + "\n");
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::ofstream out(current, std::ios::binary | std::ios::app);
        // Each round adds 200 letters and a line feed, 201 bytes; the 16 MiB cap bounds the file
        // if the reads are slow.
        for (std::size_t written = 0; !done && written < 16 * 1024 * 1024; written += 201) {
            out << std::string(200, 'b') << '\n';
            out.flush();
        }
    });
    constexpr std::size_t kLimit = 64 * 1024;
    std::size_t longest = 0;
    for (int i = 0; i < 300; ++i)
        longest = std::max(longest, readLogTail(kLimit).size());
    done = true;
    // The writer uses done and the folder, so it must end before either goes away.
    writer.join();
    EXPECT_LE(longest, kLimit);
    // Rules out passing with nothing but empty tails.
    EXPECT_GT(longest, 0u);
}

// A log file that cannot be opened (here a folder stands where the file goes, which stops root too)
// leaves the run without a file log: start-up goes on, lines go nowhere, and no tail is offered.
TEST(Logging, AnUnopenableFileLeavesTheRunWithoutAFileLog) {
    test::TempDir dir;
    // A working log comes first, so that the failed start below has an earlier file it could
    // wrongly go on reading.
    initLogging(dir.path() / "first", "t");
    fs::create_directories(dir.path() / "logs" / "sonvela.log");
    std::optional<std::string> failure;
    // The failure comes back as text naming the file, not as an exception, so the caller can carry
    // on without a log.
    EXPECT_NO_THROW(failure = initLogging(dir.path() / "logs", "sonvela"));
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("sonvela.log"), std::string::npos) << *failure;
    EXPECT_NO_THROW(spdlog::warn("test: nowhere to go"));
    EXPECT_EQ(readLogTail(1000), "") << "no tail of the earlier run's file";
    EXPECT_EQ(initLogging(dir.path() / "again", "t"), std::nullopt) << "a writable folder works again";
}
