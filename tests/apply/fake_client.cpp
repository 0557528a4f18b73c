// A stand-in for the client that the apply tool starts. Beside its program file it finds
// version.txt (what it records) and mode.txt: "confirm" confirms the swapped journal like the
// real client's start-up, "crash" aborts, "exit" ends without confirming, "hang" keeps running.
// With --record FILE it appends "<version> <SWAPKEEPER_RELAUNCH> <pid>" to FILE first. With
// --confirm-marker FOLDER it confirms as the new version of an administrator install does: by
// writing "confirmed-<id>" into that per-user folder instead of changing the journal.
#include "swapkeeper/file_system.h"
#include "swapkeeper/journal.h"
#include "swapkeeper/lock.h"
#include "swapkeeper/process.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

int confirm(const std::filesystem::path& folder, const std::string& id) {
    swapkeeper::LocalFileSystem fs;
    const auto workspace = folder / ".swapkeeper";
    auto lock = swapkeeper::acquireLock(workspace / "lock", 5000);
    if (!lock)
        return 10;
    auto text = fs.read(workspace / "journal.json", 1048576);
    if (!text)
        return 11;
    auto journal = swapkeeper::readJournal(*text);
    if (!journal)
        return 12;
    if (journal->id == id && journal->state == swapkeeper::JournalState::swapped) {
        journal->state = swapkeeper::JournalState::confirmed;
        journal->outcome = swapkeeper::JournalOutcome{"updated", "", ""};
        if (!fs.replace(workspace / "journal.json", swapkeeper::writeJournal(*journal)))
            return 13;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const auto folder = swapkeeper::modulePath().parent_path();
    const auto version = readText(folder / "version.txt");
    const auto mode = readText(folder / "mode.txt");
    const char* relaunch = std::getenv("SWAPKEEPER_RELAUNCH");
    std::string markerFolder;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--record") {
            std::ofstream out(argv[i + 1], std::ios::app);
            out << version << ' ' << (relaunch ? relaunch : "-") << ' ' << getpid() << '\n';
        }
        if (std::string(argv[i]) == "--confirm-marker")
            markerFolder = argv[i + 1];
    }
    if (mode == "crash")
        std::abort();
    if (mode == "hang") {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        return 0;
    }
    if (mode == "confirm" && relaunch != nullptr && !markerFolder.empty()) {
        swapkeeper::LocalFileSystem fs;
        const auto marker = std::filesystem::path(markerFolder) / ("confirmed-" + std::string(relaunch));
        return fs.replace(marker, "confirmed") ? 0 : 14;
    }
    if (mode == "confirm" && relaunch != nullptr)
        return confirm(folder, relaunch);
    return 0;
}
