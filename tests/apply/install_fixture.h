#pragma once

#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "swapkeeper/journal.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace swapkeeper::test {

/// The exit code of a run killed with SIGKILL (runTool gives 128 + the signal).
inline constexpr int kKilled = 128 + 9;

/// Every file, link and folder under a root (the workspace left out), with its mode and the
/// SHA-256 of its content.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::filesystem::path& root);

/// Fills a folder with one version of the fake client: the program "app", version.txt, mode.txt
/// (its behaviour when started), a nested lib folder and a readme named after the version.
void fillVersion(const std::filesystem::path& root, const std::string& version, const std::string& mode);

/// The whole content of a file; empty when it can't be read.
std::string fileText(const std::filesystem::path& path);
/// Writes a file, creating the folders it lies in.
void writeFile(const std::filesystem::path& path, const std::string& text);
/// A workspace's journal.json; an empty journal when it can't be read.
Journal workspaceJournal(const std::filesystem::path& workspace);
/// Lines the started clients recorded in a record file, without their process ids ("<version> <id>").
std::vector<std::string> recordedClients(const std::filesystem::path& record);
/// Ends every client still running that recorded itself in the file.
void killRecordedClients(const std::filesystem::path& record);

/// A real install folder of the fake client (version 1.0) with version 2.0 staged for attempt kId.
class InstallFixture {
public:
    static constexpr const char* kId = "0123456789abcdef";

    /// newMode is the staged client's behaviour: confirm, crash, exit or hang.
    explicit InstallFixture(const std::string& newMode, std::int64_t confirmMs = 3000);

    std::filesystem::path install() const { return m_temp.path() / "app"; }
    std::filesystem::path workspace() const { return install() / ".swapkeeper"; }
    std::filesystem::path record() const { return m_temp.path() / "record.txt"; }
    Journal journal() const;
    void writeJournal(const Journal& journal) const;
    /// Lines the started clients recorded ("<version> <id> <pid>").
    std::vector<std::string> records() const;
    /// Ends every client still running that recorded itself.
    void killClients() const;

    Snapshot oldVersion;
    Snapshot newVersion;

private:
    sonvela::test::TempDir m_temp;
};

/// Runs the built apply tool, waiting at most waitMs; the exit code (128 + signal when killed).
struct ToolRun {
    int exitCode = -1;
    std::string errorText;
};
ToolRun runTool(const std::vector<std::string>& arguments,
                const std::vector<std::pair<std::string, std::string>>& env = {},
                const std::filesystem::path& program = sonvela::test::programPath("swapkeeper-apply-test"),
                std::uint32_t waitMs = 20000);
/// A copy of the built tool in the workspace's run folder of an install, as the client starts it.
std::filesystem::path copyToolInto(const std::filesystem::path& workspace);

} // namespace swapkeeper::test
