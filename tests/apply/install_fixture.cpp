#include "install_fixture.h"
#include "support/test_paths.h"

#include "swapkeeper/crypto.h"
#include "swapkeeper/process.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace swapkeeper::test {
namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

Journal workspaceJournal(const fs::path& workspace) {
    auto parsed = readJournal(fileText(workspace / "journal.json"));
    return parsed ? *parsed : Journal{};
}

std::vector<std::string> recordedClients(const fs::path& record) {
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.rfind(' ')));
    return lines;
}

void killRecordedClients(const fs::path& record) {
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);)
        ::kill(std::stoi(line.substr(line.rfind(' ') + 1)), SIGKILL);
}

void fillVersion(const fs::path& root, const std::string& version, const std::string& mode) {
    fs::create_directories(root);
    fs::copy_file(sonvela::test::programPath("swapkeeper_fake_client"), root / "app", fs::copy_options::overwrite_existing);
    writeFile(root / "version.txt", version + "\n");
    writeFile(root / "mode.txt", mode + "\n");
    writeFile(root / "lib" / "core.dat", std::string(4096, version[0]) + version);
    writeFile(root / "lib" / "sub" / ("only-" + version + ".txt"), version);
    writeFile(root / ("readme-" + version + ".txt"), "notes for " + version);
}

Snapshot snapshot(const fs::path& root) {
    Snapshot result;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto relative = fs::relative(it->path(), root).generic_string();
        if (relative == ".swapkeeper") {
            it.disable_recursion_pending();
            continue;
        }
        struct stat info {};
        ::lstat(it->path().c_str(), &info);
        std::string entry = std::to_string(info.st_mode) + ":";
        // Contents by their digest, so a failing comparison stays readable.
        if (S_ISREG(info.st_mode))
            entry += hexEncode(sha256(fileText(it->path())));
        result[relative] = entry;
    }
    return result;
}

InstallFixture::InstallFixture(const std::string& newMode, std::int64_t confirmMs) {
    fillVersion(install(), "1.0", "exit");
    oldVersion = snapshot(install());
    const auto stage = workspace() / "stage" / kId / "new";
    fillVersion(stage, "2.0", newMode);
    newVersion = snapshot(stage);
    Journal j;
    j.id = kId;
    j.app = "fake";
    j.from = "1.0";
    j.to = "2.0";
    j.executable = "app";
    j.relaunch.args = {"--record", record().string()};
    j.timeouts.exitMs = 300;
    j.timeouts.confirmMs = confirmMs;
    j.timeouts.retryAttempts = 2;
    j.timeouts.retryDelayMs = 10;
    j.timeouts.retryMaxDelayMs = 10;
    writeJournal(j);
}

Journal InstallFixture::journal() const {
    return workspaceJournal(workspace());
}

void InstallFixture::writeJournal(const Journal& journal) const {
    writeFile(workspace() / "journal.json", swapkeeper::writeJournal(journal));
}

std::vector<std::string> InstallFixture::records() const {
    return recordedClients(record());
}

void InstallFixture::killClients() const {
    killRecordedClients(record());
}

fs::path copyToolInto(const fs::path& workspace) {
    const auto tool = workspace / "run" / "tool" / "swapkeeper-apply";
    fs::create_directories(tool.parent_path());
    fs::copy_file(sonvela::test::programPath("swapkeeper-apply-test"), tool, fs::copy_options::overwrite_existing);
    return tool;
}

ToolRun runTool(const std::vector<std::string>& arguments,
                const std::vector<std::pair<std::string, std::string>>& env, const fs::path& program,
                std::uint32_t waitMs) {
    // One file per run, so that runs side by side (an administrator run and its waiter) keep theirs.
    static std::atomic<int> runs{0};
    const auto errors = fs::temp_directory_path() /
                        ("apply-stderr-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
    LaunchSpec spec;
    spec.program = "/bin/sh";
    std::string command = "exec \"$0\"";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        command += " \"$" + std::to_string(i + 1) + "\"";
    command += " 2>\"$APPLY_TEST_STDERR\" >>\"$APPLY_TEST_STDERR\"";
    spec.arguments = {"-c", command, program.string()};
    spec.arguments.insert(spec.arguments.end(), arguments.begin(), arguments.end());
    spec.environment = env;
    spec.environment.emplace_back("APPLY_TEST_STDERR", errors.string());
    ToolRun run;
    auto process = startProcess(spec);
    if (!process)
        return run;
    auto code = process->wait(waitMs);
    if (!code) {
        process->terminate();
        code = process->wait(5000);
    }
    run.exitCode = code ? static_cast<int>(*code) : -1;
    run.errorText = fileText(errors);
    fs::remove(errors);
    return run;
}

} // namespace swapkeeper::test
