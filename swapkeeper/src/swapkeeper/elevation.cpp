#include "swapkeeper/elevation.h"

#include "swapkeeper/crypto.h"
#include "swapkeeper/file.h"
#include "swapkeeper/text.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace swapkeeper {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kAddEntries = 0x2 | 0x4;

std::optional<FolderSecurity> readSecurity(const fs::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return std::nullopt;
    FolderSecurity security;
    security.isFolder = S_ISDIR(info.st_mode);
    security.isLink = S_ISLNK(info.st_mode);
    security.owner = info.st_uid;
    security.group = info.st_gid;
    security.mode = info.st_mode & 07777;
    return security;
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

Result<bool> requiresElevation(FileSystem& fs, const fs::path& folder) {
    auto probe = fs.checkWritable(folder);
    if (probe)
        return false;
    if (probe.error().kind == ErrorKind::needsElevation)
        return true;
    return std::move(probe).error();
}

bool isTrustedAccount(std::uint32_t id) {
    return id == 0;
}

bool isAdminOnly(const FolderSecurity& security, std::uint32_t rights) {
    if (!isTrustedAccount(security.owner))
        return false;
    const bool sticky = (security.mode & S_ISVTX) != 0;
    // Adding entries is what the folder's own write bit grants; for the folders above, only
    // renaming or removing the child matters, which the sticky bit keeps to the child's owner.
    const bool groupWrites = (security.mode & S_IWGRP) != 0 && !isTrustedAccount(security.group);
    const bool othersWrite = (security.mode & S_IWOTH) != 0;
    if ((rights & kAddEntries) != 0)
        return !groupWrites && !othersWrite;
    return sticky || (!groupWrites && !othersWrite);
}

Result<Unit> checkAdminOnlyFolder(const fs::path& folder, const SecurityReader& reader) {
    auto path = fs::absolute(folder).lexically_normal();
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    const auto read = reader ? reader : SecurityReader(readSecurity);
    auto rights = kFolderRights;
    for (;;) {
        const auto text = displayPath(path);
        const auto security = read(path);
        if (!security || (!security->isFolder && !security->isLink))
            return fail(ErrorKind::notWritable, text + " is not a folder");
        if (security->isLink)
            return fail(ErrorKind::notWritable,
                        text + " is a junction or link, which an elevated update won't follow");
        if (!isAdminOnly(*security, rights))
            return fail(ErrorKind::notWritable, text + " can be changed by users who aren't administrators, "
                                                       "so an elevated update won't run there");
        const auto parent = path.parent_path();
        if (parent == path || parent.empty())
            return success();
        path = parent;
        rights = kAncestorRights;
    }
}

fs::path userWorkspace(std::string_view appId, const fs::path& install) {
    const auto text = asciiLower(genericUtf8(fs::absolute(install).lexically_normal()));
    const auto digest = sha256(text);
    const auto name = std::string(appId) + "-" + hexEncode(std::span(digest).first(4));
    fs::path base;
    if (const auto data = environmentValue("XDG_DATA_HOME"); !data.empty())
        base = data;
    else if (const auto home = environmentValue("HOME"); !home.empty())
        base = fs::path(home) / ".local" / "share";
    else
        base = fs::temp_directory_path();
    return base / "swapkeeper" / name;
}

Result<Unit> restrictToAdministrators(const fs::path& folder) {
    const int fd = ::open(longPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return systemError(errno, "can't build the permissions for", folder);
    int code = 0;
    if (::fchown(fd, 0, 0) != 0 || ::fchmod(fd, 0700) != 0)
        code = errno;
    ::close(fd);
    if (code != 0)
        return systemError(code, "can't restrict", folder);
    return success();
}

} // namespace swapkeeper
