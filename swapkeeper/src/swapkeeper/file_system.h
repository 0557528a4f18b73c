#pragma once

#include "swapkeeper/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace swapkeeper {

/// Every folder and small-file operation of an update, so that the update logic can run against
/// another implementation (tests inject faults through it).
class FileSystem {
public:
    virtual ~FileSystem() = default;
    /// Anything is there (a link counts by itself).
    virtual bool exists(const std::filesystem::path& path) = 0;
    /// A real folder: a link to a folder is not one.
    virtual bool isFolder(const std::filesystem::path& path) = 0;
    /// Entry names in UTF-8, sorted by their bytes.
    virtual Result<std::vector<std::string>> list(const std::filesystem::path& folder) = 0;
    /// Renames; never replaces an existing destination, never copies across file systems.
    virtual Result<Unit> move(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual Result<Unit> createFolders(const std::filesystem::path& folder) = 0;
    /// Removes a file, a link or a folder tree; a missing path is success.
    virtual Result<Unit> remove(const std::filesystem::path& path) = 0;
    /// Atomic replace: readers see the old content or the new, never a mix.
    virtual Result<Unit> replace(const std::filesystem::path& path, std::string_view bytes) = 0;
    /// The whole file; a file larger than the limit is a too-large error.
    virtual Result<std::string> read(const std::filesystem::path& path, std::uint64_t limit) = 0;
    virtual Result<Unit> append(const std::filesystem::path& path, std::string_view bytes) = 0;
    /// Copies a file over an existing destination, keeping the permission bits.
    virtual Result<Unit> copy(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    /// Whether this user may create, rename and delete in the folder (needs-elevation when denied).
    virtual Result<Unit> checkWritable(const std::filesystem::path& folder) = 0;
};

/// The POSIX file system.
class LocalFileSystem : public FileSystem {
public:
    using Sleep = std::function<void(std::chrono::milliseconds)>;

    /// The sleep between retries is injectable so that tests need not wait.
    explicit LocalFileSystem(Sleep sleep = {});

    bool exists(const std::filesystem::path& path) override;
    bool isFolder(const std::filesystem::path& path) override;
    Result<std::vector<std::string>> list(const std::filesystem::path& folder) override;
    Result<Unit> move(const std::filesystem::path& from, const std::filesystem::path& to) override;
    Result<Unit> createFolders(const std::filesystem::path& folder) override;
    Result<Unit> remove(const std::filesystem::path& path) override;
    Result<Unit> replace(const std::filesystem::path& path, std::string_view bytes) override;
    Result<std::string> read(const std::filesystem::path& path, std::uint64_t limit) override;
    Result<Unit> append(const std::filesystem::path& path, std::string_view bytes) override;
    Result<Unit> copy(const std::filesystem::path& from, const std::filesystem::path& to) override;
    Result<Unit> checkWritable(const std::filesystem::path& folder) override;

private:
    int removeEntry(const std::filesystem::path& path);
    Sleep m_sleep;
};

} // namespace swapkeeper
