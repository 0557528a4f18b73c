/*
 * Prepares per-user folders and new files for temporary data. privateFolder picks a base folder
 * and passes the named folder inside it through ensurePrivateDir, which creates or checks it;
 * createExclusive then opens a new file for writing. Failures come back as an Error with a general
 * sentence and a detail holding the path and the system's reason.
 */
#include "platform/private_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonvela::platform {
namespace {

Error fileError(const std::string& what, const std::filesystem::path& path, int err) {
    return Error{0, "file", "Couldn't prepare a private folder for temporary files.",
                 what + " " + path.string() + ": " + std::strerror(err)};
}

Result<std::filesystem::path> ensurePrivateDir(const std::filesystem::path& dir) {
    // An existing folder is no error here; the checks below decide whether it will do.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fileError("mkdir", dir, errno);
    struct stat st {};
    // lstat doesn't follow a link, so a link to a folder fails the S_ISDIR test.
    if (::lstat(dir.c_str(), &st) != 0) return fileError("lstat", dir, errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return fileError("not our folder", dir, EPERM);
    // Mode 0755 leaves 0055 under the mask and is tightened to 0700; 0700 leaves 0 and skips the
    // chmod.
    if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return fileError("chmod", dir, errno);
    return dir;
}

} // namespace

Result<std::filesystem::path> privateFolder(const std::string& name) {
    std::filesystem::path base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        base = runtime;
    } else {
        auto fallback = ensurePrivateDir(std::filesystem::temp_directory_path() /
                                         ("sonvela-" + std::to_string(::getuid())));
        if (!fallback.ok()) return fallback;
        base = fallback.value();
    }
    return ensurePrivateDir(base / name);
}

Result<int> createExclusive(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error{0, "file", "Couldn't create a temporary file.",
                     "open " + path.string() + ": " + std::strerror(errno)};
    return fd;
}

} // namespace sonvela::platform
