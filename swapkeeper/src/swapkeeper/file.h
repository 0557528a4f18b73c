#pragma once

#include "swapkeeper/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace swapkeeper {

/// An owned file descriptor with the path it was opened with (used in every error sentence).
class File {
public:
    enum class Mode {
        read,             ///< whole-file reads; the file must exist
        readDenyWrite,    ///< verifying a package: read-only, with a shared advisory lock
        createNew,        ///< unpacking an entry: fails when the name exists, never follows a link
        createOrTruncate, ///< downloads and the temporary file of a replace
    };

    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    /// Opens with O_CLOEXEC so that started programs never inherit the descriptor.
    static Result<File> open(const std::filesystem::path& path, Mode mode, unsigned permissions = 0644);
    /// A read-write file in the folder that has no name, so no other process can open it; it goes
    /// when it is closed. `name` is only for error sentences.
    static Result<File> createUnnamed(const std::filesystem::path& folder, const std::filesystem::path& name);

    /// One read of at most 1 GiB; 0 at the end of the file.
    Result<std::size_t> read(std::span<std::uint8_t> buffer);
    /// Fills the whole buffer from the offset; the end of the file is a corrupt-package error.
    Result<Unit> readExact(std::uint64_t offset, std::span<std::uint8_t> buffer);
    Result<std::uint64_t> size();
    /// Writes everything, in pieces of at most 1 GiB.
    Result<Unit> write(std::span<const std::uint8_t> bytes);
    Result<Unit> write(std::string_view bytes);
    /// fsync.
    Result<Unit> flush();
    void close();

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    const std::filesystem::path& path() const { return m_path; }

private:
    File(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}

    int m_fd = -1;
    std::filesystem::path m_path;
};

/// Creates a folder and every missing parent; an existing folder is success.
Result<Unit> createFolders(const std::filesystem::path& path);

/// The library's error for a failed system call: kind from the errno value, and the sentence
/// action + " " + path + ": " + system text + " (" + code + ")".
UpdateError systemError(int code, std::string_view action, const std::filesystem::path& path);
/// The system's text for an errno value, trimmed, with " (code)" appended.
std::string systemMessage(int code);
/// The kind that an errno value stands for.
ErrorKind errorKindOf(int code);

/// Fills the span from the OS random source; throws std::runtime_error on failure.
void randomBytes(std::span<std::uint8_t> out);

/// UTF-8 text of a path for messages: never throws, malformed bytes become U+FFFD.
std::string displayPath(const std::filesystem::path& path);

} // namespace swapkeeper
