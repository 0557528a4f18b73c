/*
 * Computes the paths of an update workspace from an install folder or bundle, and works back from
 * a workspace folder to the installation. The layouts differ in where the workspace lies: inside
 * the install folder, or beside the bundle under a dotted name built from the bundle's. This is
 * path arithmetic without disk access, so a returned path need not exist. Relative paths from the
 * update journal go through movePath, which checks each component before joining it to a location.
 */
#include "swapkeeper/workspace.h"

#include "swapkeeper/file.h"
#include "swapkeeper/text.h"

namespace swapkeeper {
namespace {

namespace fs = std::filesystem;

// lexically_normal keeps a trailing separator, so "/opt/demo/" would have an empty filename().
// Dropping it makes filename() and parent_path() in the callers refer to the last folder; a bare
// root has no relative part and stays as it is.
fs::path normalNoTrailing(const fs::path& path) {
    auto normal = path.lexically_normal();
    if (!normal.empty() && !normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path();
    return normal;
}

bool safeComponent(std::string_view part) {
    if (part.empty() || part == "." || part == "..")
        return false;
    // The length 3 is given because the set ends in a NUL, which a plain literal would lose. "/"
    // is left out, as movePath has already split on it.
    return part.find_first_of(std::string_view(":\\\0", 3)) == std::string_view::npos;
}

} // namespace

Workspace workspaceFolder(const fs::path& install, Layout layout) {
    const auto path = normalNoTrailing(install);
    Workspace workspace;
    workspace.layout = layout;
    if (layout == Layout::folder) {
        workspace.base = path;
        workspace.folder = path / ".swapkeeper";
    } else {
        // For "/apps/Demo.app" the base is "/apps", the bundle name "Demo.app" and the workspace
        // "/apps/.Demo.app.swapkeeper".
        workspace.base = path.parent_path();
        workspace.bundleName = toUtf8(path.filename());
        workspace.folder = workspace.base / fromUtf8("." + workspace.bundleName + ".swapkeeper");
    }
    return workspace;
}

std::optional<Workspace> parseWorkspace(const fs::path& folder) {
    const auto path = normalNoTrailing(folder);
    const auto name = displayPath(path.filename());
    Workspace workspace;
    workspace.folder = path;
    workspace.base = path.parent_path();
    if (name == ".swapkeeper") {
        workspace.layout = Layout::folder;
        return workspace;
    }
    constexpr std::string_view suffix = ".swapkeeper";
    // The suffix has 11 characters, so more than 12 leaves at least one between it and the leading
    // dot. ".Demo.app.swapkeeper" has 20, and 20 - 1 - 11 = 8 gives "Demo.app"; a bundle called
    // just ".app" is refused.
    if (name.size() > 12 && name.front() == '.' && name.ends_with(suffix)) {
        const auto bundle = name.substr(1, name.size() - 1 - suffix.size());
        if (bundle.size() > 4 && bundle.ends_with(".app")) {
            workspace.layout = Layout::bundle;
            workspace.bundleName = bundle;
            return workspace;
        }
    }
    return std::nullopt;
}

fs::path installedItem(const Workspace& workspace) {
    return workspace.layout == Layout::bundle ? workspace.base / fromUtf8(workspace.bundleName)
                                              : workspace.base;
}

fs::path locationPath(const Workspace& workspace, Location location, std::string_view id) {
    switch (location) {
    case Location::target:
        // In the bundle layout this is the folder around the bundle, so a relative path has to
        // begin with the bundle's name to reach into the program.
        return workspace.base;
    case Location::stage:
        return stageRoot(workspace, id);
    case Location::backup:
        return backupFolder(workspace, id);
    case Location::replaced:
        return replacedFolder(workspace, id);
    }
    return workspace.base;
}

Result<fs::path> movePath(const Workspace& workspace, Location location, std::string_view id,
                          std::string_view relative) {
    auto path = locationPath(workspace, location, id);
    const auto unsafe = [&] {
        return fail(ErrorKind::invalidArgument,
                    "unsafe path in the update journal: \"" + std::string(relative) + "\"");
    };
    std::size_t start = 0;
    // An empty path and a leading, doubled or trailing "/" each yield an empty component and are
    // refused. So is ".." anywhere: "a/../b" fails at its second part, although it would stay
    // inside.
    for (;;) {
        const auto at = relative.find('/', start);
        const auto part =
            relative.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (!safeComponent(part) || !isValidUtf8(part))
            return unsafe();
        path /= fromUtf8(part);
        if (at == std::string_view::npos)
            return path;
        start = at + 1;
    }
}

std::string firstComponent(std::string_view relative) {
    return std::string(relative.substr(0, relative.find('/')));
}

fs::path journalFile(const Workspace& workspace) {
    return workspace.folder / "journal.json";
}
fs::path lockFile(const Workspace& workspace) {
    return workspace.folder / "lock";
}
fs::path historyFile(const fs::path& folder) {
    return folder / "history.json";
}
fs::path downloadsFolder(const Workspace& workspace) {
    return workspace.folder / "downloads";
}
// The new and the replaced files both lie below this folder, so moving it away takes both along.
fs::path stageFolder(const Workspace& workspace, std::string_view id) {
    return workspace.folder / "stage" / fromUtf8(id);
}
fs::path stageRoot(const Workspace& workspace, std::string_view id) {
    return stageFolder(workspace, id) / "new";
}
fs::path replacedFolder(const Workspace& workspace, std::string_view id) {
    return stageFolder(workspace, id) / "replaced";
}
fs::path backupFolder(const Workspace& workspace, std::string_view id) {
    return workspace.folder / "backup" / fromUtf8(id);
}
fs::path runFolder(const fs::path& folder, std::string_view id) {
    return folder / "run" / fromUtf8(id);
}
fs::path trashFolder(const Workspace& workspace) {
    return workspace.folder / "trash";
}
fs::path logsFolder(const Workspace& workspace) {
    return workspace.folder / "logs";
}
fs::path reportedMarker(const fs::path& folder, std::string_view id) {
    return folder / fromUtf8("reported-" + std::string(id));
}
fs::path confirmedMarker(const fs::path& folder, std::string_view id) {
    return folder / fromUtf8("confirmed-" + std::string(id));
}
fs::path outcomeFile(const fs::path& folder, std::string_view id) {
    return folder / fromUtf8("outcome-" + std::string(id) + ".json");
}

} // namespace swapkeeper
