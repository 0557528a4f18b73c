/*
 * Holds the workspace helpers the other update steps share: journal access, the elevation
 * decision, request and marker files, and the register of running downloads. File changes go
 * through the updater's own file system object, and failures come back as Results, except for
 * markReported, which ignores them. The register is process-wide and guarded by one mutex, so
 * clean-up and downloads can run on different threads.
 */
#include "update/update_operations.h"

#include "swapkeeper/elevation.h"
#include "swapkeeper/text.h"
#include "swapkeeper/workspace.h"

#include <mutex>
#include <set>
#include <system_error>

namespace sonvela::update {

namespace sk = swapkeeper;

namespace {
// Read limit of 1 MiB; it is passed to the read itself, before any parsing.
constexpr std::uint64_t kJournalLimit = 1048576;
} // namespace

void logLine(const sk::Updater& updater, const std::string& line) {
    if (updater.state().options.log)
        updater.state().options.log(line);
}

// A failed read and a failed parse both come back as errors. startup tells them apart by the
// notFound kind, so the read error must be passed on unchanged.
sk::Result<sk::Journal> readWorkspaceJournal(sk::Updater& updater) {
    auto& state = updater.state();
    auto text = state.fs->read(sk::journalFile(state.layout), kJournalLimit);
    if (!text)
        return std::move(text).error();
    return sk::readJournal(text.value());
}

sk::Result<sk::Unit> saveWorkspaceJournal(sk::Updater& updater, const sk::Journal& journal) {
    auto& state = updater.state();
    return state.fs->replace(sk::journalFile(state.layout), sk::writeJournal(journal));
}

bool elevationAvailable(const sk::Updater& updater) {
    // This platform has no administrator prompt; only a start hook can run the administrator step.
    return static_cast<bool>(updater.state().options.spawnElevated);
}

// Gives false for a folder that can be changed directly, true when the start hook can do the
// administrator step, and notWritable when neither works. A bundle gets notWritable even with a
// hook.
sk::Result<bool> needsElevation(sk::Updater& updater) {
    auto& state = updater.state();
    auto needed = sk::requiresElevation(*state.fs, state.options.installFolder);
    if (!needed)
        return needed;
    if (needed.value() && (state.options.layout == sk::Layout::bundle || !elevationAvailable(updater)))
        return sk::fail(sk::ErrorKind::notWritable,
                        sk::genericUtf8(state.options.installFolder) +
                            " needs an administrator to change; elevated updates are Windows only");
    return needed;
}

sk::Result<sk::Unit> ensureWorkspace(sk::Updater& updater) {
    // The workspace is a dot folder, so it is already hidden here.
    auto& state = updater.state();
    return state.fs->createFolders(state.layout.folder);
}

// For a bundle named "App.app", the relative path "bin/run" becomes "App.app/bin/run"; other
// layouts keep "bin/run". Separators are forward slashes either way.
std::string packageEntryPath(const sk::Updater& updater, const std::filesystem::path& relative) {
    const auto& state = updater.state();
    auto text = relative.generic_string();
    if (state.options.layout == sk::Layout::bundle)
        return state.layout.bundleName + "/" + text;
    return text;
}

std::filesystem::path requestFile(const sk::Updater& updater, const std::string& id) {
    return updater.state().userWorkspace / "requests" / sk::fromUtf8(id + ".json");
}

sk::ElevationRequest elevationRequest(const sk::Updater& updater, const std::string& id, bool repair) {
    const auto& state = updater.state();
    const auto& options = state.options;
    sk::ElevationRequest request;
    request.id = id;
    request.repair = repair;
    request.install = options.installFolder;
    request.userWorkspace = state.userWorkspace;
    request.executable = packageEntryPath(updater, state.executable);
    request.relaunchArgs = options.relaunchArgs;
    request.relaunchCwd = currentFolderText();
    request.exitMs = options.exitMs;
    request.confirmMs = options.confirmMs;
    return request;
}

sk::Result<std::filesystem::path> writeElevationRequest(sk::Updater& updater,
                                                        const sk::ElevationRequest& request) {
    auto file = requestFile(updater, request.id);
    // The file name comes from the id, so writing a second request for the same attempt replaces
    // the first.
    if (auto written = updater.state().fs->replace(file, sk::writeRequest(request)); !written)
        return std::move(written).error();
    return file;
}

void markReported(sk::Updater& updater, const std::string& id) {
    auto& state = updater.state();
    (void)state.fs->replace(sk::reportedMarker(state.userWorkspace, id), "reported");
}

// Returns empty text instead of throwing when the current folder can't be determined, for example
// because it was deleted.
std::string currentFolderText() {
    std::error_code error;
    const auto folder = std::filesystem::current_path(error);
    return error ? std::string{} : sk::genericUtf8(folder);
}

// An elevated update downloads into the per-user workspace, since this process can't write to the
// install's own.
std::filesystem::path downloadsFolderFor(sk::Updater& updater, bool elevated) {
    auto& state = updater.state();
    return elevated ? state.userWorkspace / "downloads" : sk::downloadsFolder(state.layout);
}

namespace {
// Function-local statics are built on first use, so the order in which files initialise doesn't
// matter.
std::mutex& activeMutex() {
    static std::mutex mutex;
    return mutex;
}
std::set<std::filesystem::path>& activeParts() {
    static std::set<std::filesystem::path> parts;
    return parts;
}
} // namespace

// The action runs with the lock held, so no download of this part can register between the test
// and the action. The mutex isn't recursive: the action must not create or destroy an
// ActiveDownload or call this function again.
void unlessDownloading(const std::filesystem::path& entry, const std::function<void()>& action) {
    std::lock_guard lock(activeMutex());
    if (!activeParts().contains(entry.lexically_normal()))
        action();
}

// Normalised the same way as in unlessDownloading, so "a/./b.part" and "a/b.part" count as one
// entry. The part stays registered for as long as this object lives.
ActiveDownload::ActiveDownload(std::filesystem::path part) : m_part(part.lexically_normal()) {
    std::lock_guard lock(activeMutex());
    activeParts().insert(m_part);
}

ActiveDownload::~ActiveDownload() {
    std::lock_guard lock(activeMutex());
    activeParts().erase(m_part);
}

} // namespace sonvela::update
