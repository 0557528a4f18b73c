#include "swapkeeper/updater.h"

#include "swapkeeper/command_line.h"
#include "swapkeeper/elevation.h"
#include "swapkeeper/manifest.h"
#include "swapkeeper/text.h"

namespace swapkeeper {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHelperName = "swapkeeper-apply";

// Texts of paths that are not UTF-8 still go into messages, never into an exception.
std::string safeText(const fs::path& path) {
    return lenientUtf8(path.native());
}

} // namespace

LayoutKind defaultLayout() {
    return LayoutKind::folder;
}

std::vector<std::string> defaultPlatforms() {
    return {"linux-x64"};
}

fs::path bundleRoot(const fs::path& executablePath) {
    for (auto folder = executablePath.parent_path(); folder.has_filename(); folder = folder.parent_path()) {
        if (asciiLower(safeText(folder.filename())).ends_with(".app"))
            return folder;
        if (folder.parent_path() == folder)
            break;
    }
    return {};
}

Updater::Updater(UpdaterOptions options) : m_state(std::make_unique<UpdaterState>()) {
    auto& state = *m_state;
    state.options = std::move(options);
    auto& opts = state.options;
    state.fs = opts.fileSystem ? opts.fileSystem : std::make_shared<LocalFileSystem>();
    const auto record = [&](std::string message) {
        if (!state.configError)
            state.configError = UpdateError{ErrorKind::invalidArgument, std::move(message)};
    };

    if (!isValidName(opts.appId))
        record("appId \"" + opts.appId + "\" is not [a-z0-9][a-z0-9._-]{0,63}");
    state.runningVersion = parseVersion(opts.currentVersion);
    if (!state.runningVersion)
        record("currentVersion \"" + opts.currentVersion + "\" is not a valid version");
    for (const auto& text : opts.publicKeys) {
        if (const auto key = decodePublicKey(text))
            state.trustedKeys.push_back(*key);
        else
            record("public key \"" + text + "\" is not 32 bytes of base64");
    }
    if (state.trustedKeys.empty())
        record("no public keys: the updater can't verify anything");

    const auto executablePath = modulePath();
    if (opts.installFolder.empty())
        opts.installFolder =
            opts.layout == LayoutKind::bundle ? bundleRoot(executablePath) : executablePath.parent_path();
    if (opts.installFolder.empty())
        record("the install folder couldn't be found from " + safeText(executablePath));
    else
        opts.installFolder = fs::absolute(opts.installFolder).lexically_normal();
    if (!opts.installFolder.empty() && !opts.installFolder.has_filename() &&
        opts.installFolder.has_relative_path())
        opts.installFolder = opts.installFolder.parent_path();

    state.executable =
        !opts.executable.empty() ? opts.executable : executablePath.lexically_relative(opts.installFolder);
    const auto executableText = lenientUtf8(state.executable.generic_string());
    if (state.executable.empty() || state.executable.is_absolute() || executableText.starts_with(".."))
        record("the executable must be inside the install folder");

    state.helper = !opts.helper.empty()                ? opts.helper
                   : opts.layout == LayoutKind::bundle ? fs::path("Contents/MacOS") / kHelperName
                                                       : fs::path(kHelperName);
    state.layout = workspaceFolder(opts.installFolder, opts.layout);
    state.userWorkspace =
        !opts.userWorkspace.empty() ? opts.userWorkspace : userWorkspace(opts.appId, opts.installFolder);

    if (opts.layout == LayoutKind::bundle && !opts.preserve.empty())
        record("preserve is for the folder layout: a macOS bundle must not hold user data");
    for (const auto& path : opts.preserve) {
        const auto given = safeText(path);
        const auto normal = lenientUtf8(path.lexically_normal().generic_string());
        state.preserve.push_back(normal);
        const bool refused = !movePath(state.layout, Location::target, "", normal) || path.has_root_name() ||
                             path.has_root_directory() || !isValidUtf8(path.native());
        if (refused)
            record("preserve path \"" + given + "\" must be relative and inside the install folder");
    }
}

Updater::~Updater() = default;

const std::optional<UpdateError>& Updater::configError() const {
    return m_state->configError;
}
const UpdaterState& Updater::state() const {
    return *m_state;
}
UpdaterState& Updater::state() {
    return *m_state;
}

} // namespace swapkeeper
